/*
 * Reads the manual page, picks a part count when none is given, and cuts the page with
 * SplitManual. A single piece is printed straight from the manual file. Several pieces are written
 * as part pages beside the manual, printed at the same time by a TPrinterGroup, then joined into
 * pdfPath by JoinPdfParts. TPartFiles owns the part paths and removes the files when it goes out
 * of scope, so they go whether the print succeeds, fails or is cancelled.
 */
#include "publish/uPrintInParts.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "publish/uExportPdf.h"
#include "publish/uPdfJoin.h"
#include "publish/uPdfParts.h"
#include "publish/uPublishCommon.h"
#include "publish/uPublishJob.h"

namespace tw {

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int kPartPdfWaitMs = 5000;

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

std::string ReadWholeFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports a missing or unreadable path as this TError instead of a
    // filesystem exception.
    if (!fs::is_regular_file(path, ec)) throw TError("The manual \"" + path + "\" does not exist.");
    return ReadFileBytes(path);
}

// The part pages and PDFs beside the manual, removed however the print ends.
class TPartFiles {
  public:
    TPartFiles(const std::string& manualPath, size_t count) {
        const std::string folder = ExtractFileDir(manualPath);
        std::string stem = ExtractFileName(manualPath);
        // A leading dot is not treated as an extension: "manual.html" gives ".manual-part-1.html",
        // while ".x" keeps its whole name.
        if (size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
        for (size_t i = 0; i < count; ++i) {
            const std::string base =
                JoinPath(folder, "." + stem + "-part-" + std::to_string(i + 1));
            FPages.push_back(base + ".html");
            FPdfs.push_back(base + ".pdf");
        }
    }
    // The error_code overloads never throw, so a part whose PDF was never made does not raise from
    // the destructor.
    ~TPartFiles() {
        std::error_code ignored;
        for (const std::string& path : FPages) fs::remove(path, ignored);
        for (const std::string& path : FPdfs) fs::remove(path, ignored);
    }
    // A copy would remove the same files a second time.
    TPartFiles(const TPartFiles&) = delete;
    TPartFiles& operator=(const TPartFiles&) = delete;
    const std::string& Page(size_t i) const { return FPages[i]; }
    const std::string& Pdf(size_t i) const { return FPdfs[i]; }

  private:
    std::vector<std::string> FPages, FPdfs;
};

// The printers running side by side. The first failure ends the others: they obey a token of
// their own, which also follows the publish's cancel token.
class TPrinterGroup {
  public:
    // FLeft is set before any thread starts, so no decrement is lost. The wait wakes every 100 ms,
    // so an outer cancel reaches FStop even while no part finishes. printPart is captured by
    // reference; that holds because every thread is joined before Run returns. A cancelled publish
    // is raised before a part's failure.
    void Run(size_t count, const std::function<void(size_t)>& printPart,
             const TCancelToken* outer) {
        FLeft = count;
        FThreads.reserve(count);
        for (size_t i = 0; i < count; ++i)
            FThreads.emplace_back([this, i, &printPart] { RunOne(i, printPart); });
        std::unique_lock<std::mutex> lock(FLock);
        while (FLeft > 0) {
            FDone.wait_for(lock, std::chrono::milliseconds(100));
            if (outer && outer->Cancelled()) FStop.Cancel();
        }
        lock.unlock();
        JoinAll();
        if (outer) outer->ThrowIfCancelled();
        if (FFailure) std::rethrow_exception(FFailure);
    }
    // If starting a thread throws inside Run, this still stops and joins the threads already
    // running; destroying a joinable std::thread would end the program.
    ~TPrinterGroup() {
        FStop.Cancel();
        JoinAll();
    }

  private:
    // A TPublishCancelled is not recorded as a failure. Only the first real failure is kept, and
    // it cancels the others. FLeft is decremented under the lock, so Run's loop sees every finish.
    void RunOne(size_t index, const std::function<void(size_t)>& printPart) {
        std::exception_ptr failure;
        try {
            TCancelScope scope(FStop);
            printPart(index);
        } catch (const TPublishCancelled&) {
            // Ended because another part failed or the publish was cancelled.
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(FLock);
        if (failure && !FFailure) {
            FFailure = failure;
            FStop.Cancel();
        }
        --FLeft;
        FDone.notify_all();
    }
    void JoinAll() {
        for (std::thread& thread : FThreads)
            if (thread.joinable()) thread.join();
    }

    TCancelToken FStop;
    std::mutex FLock;
    std::condition_variable FDone;
    size_t FLeft = 0;
    std::exception_ptr FFailure;
    std::vector<std::thread> FThreads;
};

}  // namespace

TPartsPrintReport PrintManualInParts(const std::string& manualPath, const std::string& pdfPath,
                                     int timeoutMs, const std::string& printer, size_t parts) {
    TPartsPrintReport report;
    const std::string manual = ReadWholeFile(manualPath);
    if (parts == 0)
        parts = ChoosePartCount(manual.size(), TopLevelSectionOffsets(manual).size(),
                                std::thread::hardware_concurrency());
    std::vector<TManualPart> pieces = SplitManual(manual, parts);
    report.parts = pieces.size();

    TClock::time_point start = TClock::now();
    // One piece needs no part files: the manual itself is printed.
    if (pieces.size() == 1) {
        PrintToPdf(manualPath, pdfPath, printer, timeoutMs);
        report.print = SecondsSince(start);
        return report;
    }

    TPartFiles files(manualPath, pieces.size());
    std::vector<TPdfPart> printed(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        WriteOutputFile(files.Page(i), pieces[i].html);
        // The page is on disk, so its text is freed now. Its ids move to the list the join reads.
        std::string().swap(pieces[i].html);
        printed[i] = {files.Pdf(i), std::move(pieces[i].ids)};
    }
    // Once for all: a printer that cleans up while another one starts could take its folder.
    RemoveStalePrintScratch();
    TPrinterGroup group;
    group.Run(
        pieces.size(),
        [&](size_t i) {
            // Runs on a group thread, one call per part index.
            PrintToPdf(files.Page(i), files.Pdf(i), printer, timeoutMs, false);
            WaitForPdf(files.Pdf(i), kPartPdfWaitMs);
        },
        CurrentCancelToken());
    // Includes writing the part pages, since start was taken before that.
    report.print = SecondsSince(start);

    start = TClock::now();
    // files is destroyed after this returns, so the part files are removed only after the join has
    // read them.
    JoinPdfParts(printed, pdfPath);
    report.join = SecondsSince(start);
    return report;
}

}  // namespace tw
