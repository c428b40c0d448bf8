// The window's widgets: the left panel (project and topic buttons, the topic tree), the
// formatting toolbar in one or two rows, the editor, the status bar and the main menu.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/editorview/uEditorWebView.h"
#include "app/mainwindow/uIcons.h"
#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uToolbarLayout.h"
#include "app/mainwindow/uTopicTree.h"
#include "app/uQtText.h"
#include "i18n/translation.h"
#include "model/uJson.h"
#include "settings/uProjectSettings.h"

namespace tw {

// Builds an auto-raised button owned by the window. The translated hint serves as its text,
// tooltip and accessible name. When onClick is null the button is left unconnected, so the caller
// can wire it up itself, as the reusable-content button in BuildLeftButtons does.
QToolButton* TfrmMain::MakeToolButton(const char* objectName, const char* iconName,
                                      const char* hint, const std::function<void()>& onClick) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(objectName));
    QIcon icon = TwIcon(iconName);
    QString text = Tr(hint);
    button->setText(text);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setAutoRaise(true);
    // TwIcon found no icon, so the button shows its text instead of an empty icon-only face.
    if (icon.isNull()) {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    } else {
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    button->setIconSize(QSize(20, 20));
    if (onClick)
        connect(button, &QToolButton::clicked, this, [this, onClick] { RunCommand(onClick); });
    return button;
}

// Builds the whole widget tree: a left panel and a right panel in the main splitter, the toolbar
// rows, the editor beside the properties panel, the status bar and the tree's signal wiring.
// InstallIconTheme runs before any button is made, because MakeToolButton looks up every icon
// through TwIcon.
void TfrmMain::BuildLayout() {
    InstallIconTheme();
    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setObjectName(QStringLiteral("Splitter1"));
    setCentralWidget(FSplitter);

    pnlLeft = new QWidget(FSplitter);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    auto* leftLayout = new QVBoxLayout(pnlLeft);
    // The left panel has no right margin and the right panel no left margin, so nothing pads the
    // splitter handle between them.
    leftLayout->setContentsMargins(4, 4, 0, 4);
    pnlLeftTop = new QWidget(pnlLeft);
    pnlLeftTop->setObjectName(QStringLiteral("pnlLeftTop"));
    BuildLeftButtons(pnlLeftTop);
    leftLayout->addWidget(pnlLeftTop);
    tvToc = new TTopicTreeWidget(pnlLeft);
    tvToc->setObjectName(QStringLiteral("tvToc"));
    // Stretch 1 gives the tree all spare height; the button rows keep their natural height.
    leftLayout->addWidget(tvToc, 1);

    auto* right = new QWidget(FSplitter);
    right->setObjectName(QStringLiteral("pnlRight"));
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 4, 4, 4);
    rightLayout->setSpacing(2);
    pnlToolbar = new QWidget(right);
    pnlToolbar->setObjectName(QStringLiteral("pnlToolbar"));
    pnlToolbar->setAccessibleName(Tr("Formatting"));
    // Both rows have a fixed height of 34. ArrangeToolbar centres each control vertically in that
    // height and shows the second row only when the groups do not fit in one.
    pnlToolbar->setFixedHeight(34);
    pnlToolbar2 = new QWidget(right);
    pnlToolbar2->setObjectName(QStringLiteral("pnlToolbar2"));
    pnlToolbar2->setAccessibleName(Tr("Formatting, second row"));
    pnlToolbar2->setFixedHeight(34);
    pnlToolbar2->hide();
    // The window receives this row's events; ArrangeToolbar measures this row's contents width to
    // decide the split.
    pnlToolbar->installEventFilter(this);
    rightLayout->addWidget(pnlToolbar);
    rightLayout->addWidget(pnlToolbar2);
    // BuildToolbar runs only after both rows exist, since ToolbarRow hands out pnlToolbar and
    // pnlToolbar2.
    BuildToolbar();

    if (FServices.browser) {
        FEditorWidget = new QWidget(right);  // tests drive a scripted browser
    } else {
        FEdge = new TEditorWebView(right);
        FEditorWidget = FEdge;
    }
    // The object name "Edge" goes on whichever widget was chosen, the placeholder or the web view.
    FEditorWidget->setObjectName(QStringLiteral("Edge"));
    FEditorWidget->setAccessibleName(Tr("Topic editor"));
    // The topic's properties beside the editor.
    FEditorSplitter = new QSplitter(Qt::Horizontal, right);
    FEditorSplitter->setObjectName(QStringLiteral("pcRight"));
    FEditorSplitter->addWidget(FEditorWidget);
    FEditorSplitter->addWidget(BuildPropertiesPanel(FEditorSplitter));
    // Index 0, the editor, takes all growth. Index 1, the properties panel, keeps its width from
    // the initial 900/220 split.
    FEditorSplitter->setStretchFactor(0, 1);
    FEditorSplitter->setStretchFactor(1, 0);
    FEditorSplitter->setSizes({900, 220});
    rightLayout->addWidget(FEditorSplitter, 1);

    // The panels are added in a fixed order, so index 0 is the left panel and index 1 the right
    // one; the stretch factors and sizes below use these indices.
    FSplitter->addWidget(pnlLeft);
    FSplitter->addWidget(right);
    FSplitter->setStretchFactor(0, 0);
    FSplitter->setStretchFactor(1, 1);
    // The window starts with a 280-pixel left panel; further width goes to the right panel
    // (stretch 0 against 1).
    FSplitter->setSizes({280, 1000});

    FStatusLabel = new QLabel(this);
    FStatusLabel->setObjectName(QStringLiteral("StatusBar1"));
    FStatusLabel->setAccessibleName(Tr("Status"));
    // With stretch 1 the status label fills the bar. The link label is a permanent widget, so it
    // sits at the right end and temporary status messages do not cover it.
    statusBar()->addWidget(FStatusLabel, 1);
    lbHomepageURL = new QLabel(this);
    lbHomepageURL->setObjectName(QStringLiteral("lbHomepageURL"));
    lbHomepageURL->setAccessibleName(Tr("Visit Website"));
    // Rich text together with the link interaction flags makes the link usable by mouse and
    // keyboard. On activation the URL itself is ignored and VisitWebsite1Click runs.
    lbHomepageURL->setTextFormat(Qt::RichText);
    lbHomepageURL->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                           Qt::LinksAccessibleByKeyboard);
    connect(lbHomepageURL, &QLabel::linkActivated, this, [this] { VisitWebsite1Click(); });
    statusBar()->addPermanentWidget(lbHomepageURL);

    // Tree events.
    connect(tvToc, &QTreeWidget::currentItemChanged, this, [this] { TreeSelectionChanged(); });
    // Qt emits itemChanged for any data change of an item, not only after an in-place rename; each
    // time, tvTocEdited receives the text of column 0.
    connect(tvToc, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        RunCommand([this, item] { tvTocEdited(item, item->text(0)); });
    });
    // The drop signal carries topic IDs as QString and the mode as int. They are converted to
    // std::string and TDropMode. The [=] capture copies both strings, so the deferred command
    // keeps its own copies.
    connect(tvToc, &TTopicTreeWidget::topicDropped, this,
            [this](const QString& dragged, const QString& target, int mode) {
                RunCommand([=, this] {
                    DropTopic(dragged.toStdString(), target.toStdString(),
                              static_cast<TDropMode>(mode));
                });
            });
    connect(tvToc, &TTopicTreeWidget::deleteRequested, this,
            [this] { RunCommand([this] { btnDeleteTopicClick(); }); });
    // The tree asks this predicate while dragging. A drop is refused while the window is busy, and
    // otherwise CanDropOn decides against the current project, which FProject must then point to.
    tvToc->CanDrop = [this](const std::string& dragged, const std::string& target) {
        return !IsBusy() && CanDropOn(*FProject, dragged, target);
    };
    resize(1280, 820);
}

// Two horizontal rows stacked with no margins or spacing: project commands on the first row, topic
// commands on the second. A trailing stretch keeps each row's buttons packed to the left.
void TfrmMain::BuildLeftButtons(QWidget* bar) {
    auto* grid = new QVBoxLayout(bar);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto* row1 = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    grid->addLayout(row1);
    grid->addLayout(row2);
    row1->addWidget(MakeToolButton("btnNewProject", "document-new", "New Project",
                                   [this] { btnNewProjectClick(); }));
    row1->addWidget(MakeToolButton("btnOpenProject", "document-open", "Open Project...",
                                   [this] { btnOpenProjectClick(); }));
    // Of these buttons, only btnSave is kept in a member.
    btnSave =
        MakeToolButton("btnSave", "document-save", "Save Project", [this] { btnSaveClick(); });
    row1->addWidget(btnSave);
    row1->addWidget(MakeToolButton("btnProjectSettings", "preferences-system",
                                   "Project Settings...", [this] { btnProjectSettingsClick(); }));
    row1->addStretch(1);
    row2->addWidget(MakeToolButton("btnNewRootTopic", "list-add", "Add Root Topic...",
                                   [this] { NewTopic(true); }));
    row2->addWidget(MakeToolButton("btnNewSubTopic", "go-down", "Add Child Topic...",
                                   [this] { NewTopic(false); }));
    row2->addWidget(MakeToolButton("btnDeleteTopic", "list-remove", "Remove Topic",
                                   [this] { btnDeleteTopicClick(); }));
    // A null onClick means MakeToolButton connects nothing. The handler below reads
    // ReusableContentHook at click time, so a hook set after the layout is built still takes
    // effect.
    auto* reuse = MakeToolButton("btnVariablesConditionsSnippets", "accessories-text-editor",
                                 "Variables, Snippets, Conditions...", nullptr);
    connect(reuse, &QToolButton::clicked, this, [this] {
        if (ReusableContentHook) RunCommand(ReusableContentHook);
    });
    reuse->setEnabled(false);  // the reusable content dialog plugs in here
    row2->addWidget(reuse);
    row2->addStretch(1);
}

// Row 0 is the first toolbar row; any other value gives the second.
QWidget* TfrmMain::ToolbarRow(int row) const {
    return row == 0 ? pnlToolbar : pnlToolbar2;
}

// Lays out FToolbarGroups across the two rows without breaking up a group. A group's width is the
// sum of its visible controls plus 2 pixels each; two controls 24 and 30 wide make 26 + 32 = 58.
// ToolbarSplitIndex gives the first group of the second row, or a negative value when everything
// fits on one. The method returns at once while the first row has no width yet.
void TfrmMain::ArrangeToolbar() {
    if (!pnlToolbar || !pnlToolbar2 || pnlToolbar->contentsRect().width() <= 0) return;
    // A control hidden on purpose (property "twHidden") takes no room; the others are hidden by
    // Qt only while they change rows.
    auto widthOf = [](QWidget* w) { return w->property("twHidden").toBool() ? 0 : w->width() + 2; };
    std::vector<int> widths;
    for (const auto& group : FToolbarGroups) {
        int width = 0;
        for (QWidget* w : group) width += widthOf(w);
        widths.push_back(width);
    }
    int split = ToolbarSplitIndex(widths, pnlToolbar->contentsRect().width());
    pnlToolbar2->setVisible(split >= 0);
    auto place = [&](QWidget* panel, int from, int to) {
        int x = 0;
        for (int g = from; g < to; ++g)
            for (QWidget* w : FToolbarGroups[g]) {
                // Only controls that change rows are reparented. Qt hides a widget when its parent
                // changes, which is why show follows for every control not marked twHidden.
                if (w->parentWidget() != panel) w->setParent(panel);
                if (!w->property("twHidden").toBool()) w->show();
                // Centres the control vertically: a 24-high control in a 34-high row gets top (34
                // − 24) / 2 = 5. The max keeps a taller control at 0 instead of going negative.
                int top = std::max(0, (panel->contentsRect().height() - w->height()) / 2);
                // The x + 1 offset and the width + 2 step leave 1 pixel on each side of every
                // control.
                w->move(x + 1, top);
                x += widthOf(w);
            }
    };
    int count = static_cast<int>(FToolbarGroups.size());
    place(pnlToolbar, 0, split < 0 ? count : split);
    if (split >= 0) place(pnlToolbar2, split, count);
}

// Builds the menu bar. Each item made by the local add helper takes its translated caption as text
// and status tip and gets a shortcut only when one is given. A null handler leaves it disabled,
// and every item is stored in FActions under its object name so other code can find it.
void TfrmMain::BuildMenus() {
    QMenuBar* bar = menuBar();
    auto add = [this](QMenu* menu, const char* name, const char* caption,
                      const std::function<void()>& handler, QKeySequence shortcut = {}) {
        QAction* action = menu->addAction(Tr(caption));
        action->setObjectName(QString::fromLatin1(name));
        action->setStatusTip(Tr(caption));
        if (!shortcut.isEmpty()) action->setShortcut(shortcut);
        if (handler)
            connect(action, &QAction::triggered, this, [this, handler] { RunCommand(handler); });
        else
            action->setEnabled(false);
        FActions[action->objectName()] = action;
        return action;
    };

    QMenu* file = bar->addMenu(Tr("&File"));
    add(
        file, "actNewProject", "New Project", [this] { btnNewProjectClick(); }, QKeySequence::New);
    file->addSeparator();
    add(
        file, "actOpenProject", "Open Project...", [this] { btnOpenProjectClick(); },
        QKeySequence::Open);
    file->addSeparator();
    add(
        file, "actSave", "Save Project", [this] { btnSaveClick(); }, QKeySequence::Save);
    add(
        file, "actSaveAs", "Save Project As...", [this] { btnSaveAsClick(); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    file->addSeparator();
    // Exit is built by hand, so it is triggered directly rather than through RunCommand. It is
    // still stored in FActions.
    QAction* exitAction = file->addAction(Tr("Exit"));
    exitAction->setObjectName(QStringLiteral("actExit"));
    exitAction->setShortcut(QKeySequence::Quit);
    connect(exitAction, &QAction::triggered, this, [this] { Exit1Click(); });
    FActions[exitAction->objectName()] = exitAction;

    QMenu* topic = bar->addMenu(Tr("&Topic"));
    add(
        topic, "actNewRootTopic", "New Root Topic...", [this] { NewTopic(true); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    add(
        topic, "actNewChildTopic", "New Child Topic...", [this] { NewTopic(false); },
        QKeySequence(Qt::CTRL | Qt::Key_T));
    topic->addSeparator();
    add(topic, "actRemoveTopic", "Remove Topic", [this] { btnDeleteTopicClick(); });
    add(topic, "actImportHtml", "Add HTML...", [this] { btnImportHTMLClick(); });
    topic->addSeparator();
    QMenu* move = topic->addMenu(Tr("Move"));
    add(
        move, "actMoveUp", "Up", [this] { Up1Click(); }, QKeySequence(Qt::ALT | Qt::Key_Up));
    add(
        move, "actMoveDown", "Down", [this] { Down1Click(); },
        QKeySequence(Qt::ALT | Qt::Key_Down));
    add(
        move, "actMoveLevelUp", "Move Level Up", [this] { ChangeParent1Click(); },
        QKeySequence(Qt::ALT | Qt::Key_Left));
    topic->addSeparator();
    QAction* rename = add(
        topic, "actRename", "Rename...", [this] { Rename1Click(); }, QKeySequence(Qt::Key_F2));
    // F2 renames the topic while the tree has the focus; elsewhere the key stays the editor's.
    rename->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The action is added to the tree because Qt matches a WidgetWithChildrenShortcut against the
    // widgets that hold the action; without this the F2 shortcut would not fire inside the tree.
    tvToc->addAction(rename);

    QMenu* edit = bar->addMenu(Tr("&Edit"));
    // Each entry is an object name, a caption and the command string that EditCommand sends to the
    // editor.
    const std::tuple<const char*, const char*, const char*> editCommands[] = {
        {"actUndo", "Undo", "undo"},
        {"actRedo", "Redo", "redo"},
        {"actCut", "Cut", "cut"},
        {"actCopy", "Copy", "copy"},
        {"actPaste", "Paste", "paste"},
        {"actDelete", "Delete", "delete"},
        {"actSelectAll", "Select All", "selectAll"},
    };
    // The editor page handles its own keys (the clipboard keys above all); the menu items send
    // the same commands for mouse users.
    for (const auto& [name, caption, cmd] : editCommands) {
        // The init-capture copies the command pointer into the handler. A separator after "redo"
        // sets Undo/Redo apart from the clipboard commands.
        add(edit, name, caption, [this, cmd = cmd] { EditCommand(cmd); });
        if (qstrcmp(cmd, "redo") == 0) edit->addSeparator();
    }

    QMenu* publish = bar->addMenu(Tr("&Publish"));
    // Each format name is captured as a QString, and PublishHook is looked up at trigger time. add
    // enables the item because its handler is not null, so the line below has to disable it
    // explicitly.
    const std::pair<const char*, const char*> formats[] = {
        {"actPublishWebHelp", "WebHelp"}, {"actPublishChm", "CHM"}, {"actPublishPdf", "PDF"}};
    for (const auto& [name, caption] : formats) {
        QString format = QString::fromLatin1(caption);
        QAction* action = add(publish, name, caption, [this, format] {
            if (PublishHook) PublishHook(format);
        });
        action->setEnabled(false);  // publishing from the window plugs in here
    }
    publish->addSeparator();
    add(publish, "actOpenOutputFolder", "Open Output Folder", [this] { OpenOutputFolder1Click(); });

    QMenu* tools = bar->addMenu(Tr("T&ools"));
    add(tools, "actProjectSettings", "Project Settings...", [this] { btnProjectSettingsClick(); });
    // With a null handler, add leaves this item disabled.
    add(tools, "actReusableContent", "Variables, Snippets, Conditions...", nullptr);
    tools->addSeparator();
    QMenu* language = tools->addMenu(Tr("Language"));
    language->setObjectName(QStringLiteral("mmLanguage"));
    language->setEnabled(false);  // the language menu plugs in here

    QMenu* help = bar->addMenu(Tr("&Help"));
    add(
        help, "actManual", "Manual", [this] { UserManual1Click(); }, QKeySequence::HelpContents);
    help->addSeparator();
    add(help, "actContactUs", "Contact Us", [this] { ContactUs1Click(); });
    add(help, "actVisitWebsite", "Visit Website", [this] { VisitWebsite1Click(); });
    help->addSeparator();
    add(help, "actAbout", "About...", [this] { About1Click(); });
}

}  // namespace tw
