// Printers running side by side for the parts of a manual, here scripted programs: a failing
// part ends the others and its message is the print's; a cancelled publish ends them all; the
// part files never stay behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "publish/uPrintInParts.h"
#include "publish/uPublishJob.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

std::string ThreeTopLevelTopics() {
    std::string manual = "<!doctype html>\r\n<html>\r\n<head>\r\n</head>\r\n<body>\r\n";
    for (const char* id : {"A", "B", "C"})
        manual += std::string("<section id=\"") + id + "\">\r\n<h1>" + id + "</h1>\r\n<p>" +
                  std::string(2000, 'x') + "</p>\r\n</section>\r\n";
    return manual + "</body>\r\n</html>\r\n";
}

}  // namespace

namespace {

// A printer that waits until it is ended and then leaves a note, except for the part named
// `failPart`: that one fails, once the others are waiting.
std::string WriteScriptedPrinter(const std::string& notes, const std::string& failPart) {
    const std::string script = JoinPath(notes, "printer");
    twtest::WriteBytes(script,
                       "#!/bin/sh\n"
                       "for a; do page=$a; done\n"
                       "part=$(basename \"$page\" .html)\n"
                       "case \"$page\" in *part-" +
                           failPart +
                           ".html)\n"
                           "  while [ \"$(ls '" +
                           notes +
                           "' | grep -c '^started')\" -lt 2 ]; do sleep 0.1; done\n"
                           "  echo 'no paper for this part' >&2; exit 3;;\n"
                           "esac\n"
                           "trap 'kill $child; touch \"" +
                           notes +
                           "/ended$part\"; exit 143' TERM\n"
                           "sleep 60 & child=$!\n"
                           "touch \"" +
                           notes +
                           "/started$part\"\n"
                           "wait $child\n");
    ::chmod(script.c_str(), 0755);
    return script;
}

}  // namespace

TEST(PdfPartsPrinters, AFailingPartOrACancelEndsEveryPrinter) {
    twtest::TempDir dir;
    const std::string out = EnsureDir(dir / "out");
    const std::string manual = out + "/manual.html", pdf = out + "/manual.pdf";
    twtest::WriteBytes(manual, ThreeTopLevelTopics());
    const std::string notes = EnsureDir(dir / "notes");

    // The second of three parts fails: its message is the export's, the other two are ended.
    try {
        PrintManualInParts(manual, pdf, 0, WriteScriptedPrinter(notes, "2"), 3);
        ADD_FAILURE() << "no error";
    } catch (const TPublishCancelled&) {
        ADD_FAILURE() << "reported as cancelled";
    } catch (const TError& e) {
        EXPECT_STREQ(e.what(), "The PDF printer ended with exit status 3: no paper for this part");
    }
    EXPECT_TRUE(FileExists(notes + "/ended.manual-part-1"));
    EXPECT_TRUE(FileExists(notes + "/ended.manual-part-3"));
    EXPECT_FALSE(FileExists(pdf));
    EXPECT_EQ(twtest::FileNamesContaining(out, "-part-"), std::vector<std::string>{});

    // A cancelled publish ends every printer.
    fs::remove_all(notes);
    EnsureDir(notes);
    TCancelToken token;
    std::atomic<bool> started{false};
    std::thread canceller([&] {
        auto waiting = [&] {
            for (const char* part : {"1", "2", "3"})
                if (!FileExists(notes + "/started.manual-part-" + part)) return false;
            return true;
        };
        while (!waiting()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        started = true;
        token.Cancel();
    });
    {
        TCancelScope scope(token);
        EXPECT_THROW(PrintManualInParts(manual, pdf, 0, WriteScriptedPrinter(notes, "none"), 3),
                     TPublishCancelled);
    }
    canceller.join();
    EXPECT_TRUE(started);
    for (const char* part : {"1", "2", "3"})
        EXPECT_TRUE(FileExists(notes + "/ended.manual-part-" + part)) << part;
    EXPECT_FALSE(FileExists(pdf));
    EXPECT_EQ(twtest::FileNamesContaining(out, "-part-"), std::vector<std::string>{});
}
