// One QApplication for every window test: the browser engine starts once.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>

#include "app/editorview/uEditorWebView.h"

int RunRecoveryChildFromMain(int argc, char** argv);

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    tw::TEditorWebView::UseOwnSpellCheckDictionaries();
    QApplication app(argc, argv);
    // The crash test runs a second copy of this program as the process it kills.
    if (argc > 1 && std::strcmp(argv[1], "--recovery-child") == 0)
        return RunRecoveryChildFromMain(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
