// Window benchmark: opening a project until its tree is shown and the first topic is on screen
// in the editor page, then switching between two topics (click to the new topic on screen).
//   tw_bench_window PROJECT.twp [SWITCHES]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uTopicTree.h"

namespace {

// Answers every question with No, false or nothing, and swallows info messages, so no dialog can
// block an unattended run; errors still reach stderr.
class TSilentPrompts : public tw::TPrompts {
  public:
    tw::TAnswer AskYesNoCancel(const QString&, const QString&) override { return tw::TAnswer::No; }
    bool AskYesNo(const QString&, const QString&) override { return false; }
    std::optional<QString> AskText(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    QString ChooseOpenFile(const QString&, const QString&) override { return {}; }
    QString ChooseSaveFile(const QString&, const QString&, const QString&) override { return {}; }
    void ShowError(const QString& text) override {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    void ShowInfo(const QString&, const QString&) override {}
};

// Reports every URL as opened without starting anything.
class TNoDesktop : public tw::TDesktop {
  public:
    bool OpenUrl(const QUrl&) override { return true; }
};

// Polls done, letting the window process events for at most 2 ms per round; returns false once
// more than timeoutMs have passed.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// Peak resident memory in MiB of a process (VmHWM), 0 when unknown.
double PeakMiB(const std::string& pid) {
    // A line such as "VmHWM:   204800 kB" parses as 204800, because stod skips the leading spaces
    // and stops at " kB"; that is 204800 / 1024 = 200 MiB. An unreadable file yields 0.
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The browser engine's helper processes started by this one.
double ChildrenPeakMiB() {
    double total = 0;
    std::string self = std::to_string(QCoreApplication::applicationPid());
    // Only entries whose stat begins with a pid, a name, a state and a parent pid equal to this
    // process are counted, so only direct children are summed; entries that are not processes have
    // no stat file, fail the read and are skipped.
    for (const auto& entry : QDir("/proc").entryList(QDir::Dirs)) {
        std::ifstream stat(("/proc/" + entry + "/stat").toStdString());
        std::string pid, name, state, ppid;
        if (stat >> pid >> name >> state >> ppid && ppid == self) total += PeakMiB(pid);
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    // Shared OpenGL contexts must be requested before the QApplication exists, as the web engine
    // needs.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tw_bench_window PROJECT.twp [SWITCHES]\n");
        return 2;
    }
    int switches = argc > 2 ? std::atoi(argv[2]) : 20;
    // Removed with its contents when main returns.
    QTemporaryDir state;  // recovery copies of this run
    TSilentPrompts prompts;
    TNoDesktop desktop;
    tw::TfrmMain::TServices services;
    services.prompts = &prompts;
    services.desktop = &desktop;
    services.recoveryFolder = state.path().toStdString();

    // Started before the window is built, so openMs covers construction, project loading and the
    // first topic reaching the editor.
    QElapsedTimer clock;
    clock.start();
    tw::TfrmMain window(services, {QString::fromLocal8Bit(argv[1])});
    window.resize(1280, 800);
    window.show();
    if (!WaitFor(
            [&] { return window.EditorShowsCurrentTopic() && !window.CurrentTopicID().empty(); },
            60000)) {
        std::fprintf(stderr, "the first topic never reached the editor\n");
        return 1;
    }
    double openMs = clock.nsecsElapsed() / 1e6;
    int topics = 0;
    // The iterator visits every item, including those under collapsed branches.
    for (QTreeWidgetItemIterator it(window.TopicTree()); *it; ++it) ++topics;

    // Two topics of the first branch, far enough apart to be different pages.
    std::vector<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(window.TopicTree()); *it && nodes.size() < 50; ++it)
        nodes.push_back(*it);
    // Item 1 and item 40 (or the last item collected, when fewer than 41 exist) are used; with
    // only 12 items b is index 11. At least two items are needed, otherwise at() throws.
    QTreeWidgetItem* a = nodes.at(1);
    QTreeWidgetItem* b = nodes.at(std::min<size_t>(40, nodes.size() - 1));
    std::vector<double> times;
    for (int i = 0; i < switches; ++i) {
        // Alternates a, b, a, b, so each switch after the first moves to the other topic.
        QTreeWidgetItem* target = i % 2 == 0 ? a : b;
        clock.restart();
        window.TopicTree()->setCurrentItem(target);
        std::string id = tw::TTopicTreeWidget::IdOf(target);
        if (!WaitFor(
                [&] {
                    // A switch counts as finished only once the chosen id is current, the editor
                    // shows it and the window is no longer busy.
                    return window.CurrentTopicID() == id && window.EditorShowsCurrentTopic() &&
                           !window.IsBusy();
                },
                10000)) {
            std::fprintf(stderr, "a switch never finished\n");
            return 1;
        }
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    // Sorted so that the middle element is the median: with 20 switches that is index 10, and
    // back() is the slowest.
    std::sort(times.begin(), times.end());
    std::printf("topics in tree         %d\n", topics);
    std::printf("open to first topic    %.0f ms\n", openMs);
    std::printf("topic switch median    %.1f ms  (max %.1f ms, %d switches)\n",
                times[times.size() / 2], times.back(), switches);
    std::printf("peak memory            %.0f MiB window + %.0f MiB browser engine helpers\n",
                PeakMiB("self"), ChildrenPeakMiB());
    return 0;
}
