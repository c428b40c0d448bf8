// The PDF manual of a hostile project: the printer loads nothing from outside the manual's
// folder and nothing from the network, and a failed run keeps the last good manual.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

std::string Cli() {
    return twtest::BinDir() + "/tomewise-cli";
}

std::string PdfText(const std::string& pdf) {
    std::string out, err;
    EXPECT_EQ(twtest::RunProgram("pdftotext", {pdf, "-"}, &out, &err), 0) << err;
    return out;
}

// A saved project Guide.twp whose one topic has the given body.
struct PdfProject {
    twtest::TempDir dir;
    std::string twp, root, id;
    explicit PdfProject(const std::string& body) {
        TDocProject project;
        project.SetTitle("Guide");
        id = project.AddTopic("Intro", "").ID();
        twp = dir / "Guide.twp";
        SaveProjectFile(twp, project);
        root = dir / "Guide/";
        twtest::WriteBytes(root + "topics/" + id + ".html", body);
    }
};

// A local port nobody answers on; reports whether anything tried to connect.
class TListeningPort {
  public:
    TListeningPort() {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(FSocket, 8);
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
    }
    ~TListeningPort() { ::close(FSocket); }
    int Port() const { return FPort; }
    bool Contacted() const {
        int client = ::accept(FSocket, nullptr, nullptr);
        if (client < 0) return false;
        ::close(client);
        return true;
    }

  private:
    int FSocket = -1;
    int FPort = 0;
};

}  // namespace

// Every way a topic can name a file or an address outside the manual's folder: none of it is
// printed, and no request leaves the machine; a file inside the folder still is.
TEST(PdfHostile, ThePrinterLoadsOnlyFilesBesideTheManual) {
    TListeningPort port;
    const std::string web = "http://127.0.0.1:" + std::to_string(port.Port());
    twtest::TempDir outside;
    const std::string secret = outside / "secret.txt";
    twtest::WriteBytes(secret, "SECRETOUTSIDE");
    PdfProject p(
        "<p>Visible text</p>"
        "<iframe src=\"file://" +
        secret +
        "\"></iframe>"
        "<iframe src=\"" +
        secret +
        "\"></iframe>"
        "<iframe src=\"../../../../../../../../" +
        secret +
        "\"></iframe>"
        "<iframe src=\"assets/files/inside.txt\"></iframe>"
        "<img src=\"" +
        web + "/image.png\"><iframe src=\"" + web +
        "/page\"></iframe>"
        "<link rel=\"stylesheet\" href=\"" +
        web + "/style.css\">");
    twtest::WriteBytes(p.root + "assets/files/inside.txt", "INSIDEFILE");
    fs::create_symlink(secret, p.root + "assets/files/link.txt");  // not copied: it leads out
    std::string out, err;
    ASSERT_EQ(twtest::RunProgram(Cli(), {"publish", "--pdf", "--output", p.dir / "out", p.twp},
                                 &out, &err),
              0)
        << err;
    const std::string text = PdfText(p.dir / "out/manual.pdf");
    EXPECT_NE(text.find("Visible text"), std::string::npos) << text;
    EXPECT_NE(text.find("INSIDEFILE"), std::string::npos) << text;
    EXPECT_EQ(text.find("SECRETOUTSIDE"), std::string::npos) << text;
    EXPECT_FALSE(port.Contacted());
    EXPECT_FALSE(fs::exists(p.dir / "out/assets/files/link.txt"));
    EXPECT_NE(err.find("assets/files/link.txt"), std::string::npos) << err;
}

// A run that fails keeps the last manual.pdf and manual.html; publishing every format without a
// CHM compiler still makes WebHelp and PDF and says the CHM part failed.
TEST(PdfHostile, FailuresKeepWhatWasPublished) {
    PdfProject p("<p>First version</p>");
    const std::string pdf = p.root + "build/pdf/manual.pdf";
    ASSERT_EQ(twtest::RunProgram(Cli(), {"publish", "--pdf", p.twp}), 0);
    const std::string goodPdf = twtest::ReadBytes(pdf);
    const std::string goodHtml = twtest::ReadBytes(p.root + "build/pdf/manual.html");
    twtest::WriteBytes(p.root + "meta/reusable_content.json", "[damaged");
    twtest::WriteBytes(p.root + "topics/" + p.id + ".html", "<p>Second version</p>");
    std::string out, err;
    EXPECT_EQ(twtest::RunProgram(Cli(), {"publish", "--pdf", p.twp}, &out, &err), 1);
    EXPECT_NE(err.find("reusable_content.json"), std::string::npos) << err;
    EXPECT_EQ(twtest::ReadBytes(pdf), goodPdf);
    EXPECT_EQ(twtest::ReadBytes(p.root + "build/pdf/manual.html"), goodHtml);
    fs::remove(p.root + "meta/reusable_content.json");

    fs::create_directories(p.dir / "empty-bin");
    std::vector<std::string> args = {"PATH=" + (p.dir / "empty-bin"),
                                     "XDG_CONFIG_HOME=" + (p.dir / "config"),
                                     Cli(),
                                     "publish",
                                     "--all",
                                     "--output",
                                     p.dir / "all",
                                     p.twp};
    EXPECT_EQ(twtest::RunProgram("/usr/bin/env", args, &out, &err), 1);
    EXPECT_EQ(out,
              (p.dir / "all/webhelp/index.html") + "\n" + (p.dir / "all/pdf/manual.pdf") + "\n");
    EXPECT_NE(err.find("tomewise-cli: CHM export failed: CHM export was cancelled because hhc.exe "
                       "was not selected."),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("1 of 3 formats failed"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(p.dir / "all/webhelp/toc.json"));
    EXPECT_NE(PdfText(p.dir / "all/pdf/manual.pdf").find("Second version"), std::string::npos);
    EXPECT_FALSE(fs::exists(p.dir / "all/chm"));
}
