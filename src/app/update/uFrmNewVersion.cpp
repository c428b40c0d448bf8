/*
 * Builds the update dialog and settles one thing: whether start-up may go on once the dialog
 * closes. Every effect outside the dialog (error box, browser, package installer) goes through
 * TUpdateActions, either the caller's or one the dialog owns. Update Now either opens the release
 * page and closes, or starts a TPackageDownload whose progress, success and failure signals drive
 * the rest. Each way out passes through finishWith or reject, which set continueStartUp_ before
 * the dialog closes. A required update gives false on every path; an optional one gives false only
 * after its package has been handed to the installer.
 */
#include "app/update/uFrmNewVersion.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/uQtText.h"
#include "app/update/uPackageDownload.h"
#include "i18n/translation.h"

namespace tw {

void TUpdateActions::showError(QWidget* parent, const QString& message) {
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), message, QMessageBox::Ok);
}

void TUpdateActions::openUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

bool TUpdateActions::openPackage(const QString& path) {
    // The desktop's handler for the package type (a software centre or package installer)
    // asks the user and installs; the file is an argument, never a command.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

// ownActions_ is declared before actions_, so it already exists when actions_ falls back to it;
// when the caller passes actions, ownActions_ stays null and the caller keeps ownership.
TfrmNewVersion::TfrmNewVersion(const TUpdateDecision& decision, const TUpdateEndpoints& endpoints,
                               QWidget* parent, TUpdateActions* actions)
    : QDialog(parent),
      decision_(decision),
      endpoints_(endpoints),
      ownActions_(actions ? nullptr : std::make_unique<TUpdateActions>()),
      actions_(actions ? actions : ownActions_.get()),
      download_(new TPackageDownload(this)) {
    setObjectName(QStringLiteral("frmNewVersion"));
    setWindowTitle(QStringLiteral(" ") + QApplication::applicationDisplayName());
    setAccessibleName(Tr("New Version"));
    setModal(true);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("VirtualImage1"));
    picture->setPixmap(QIcon::fromTheme(QStringLiteral("system-software-update"),
                                        QIcon::fromTheme(QStringLiteral("dialog-information")))
                           .pixmap(48, 48));
    picture->setAccessibleName(Tr("Update"));
    picture->setAlignment(Qt::AlignTop);

    label_ = new QLabel(QString::fromStdString(decision_.message), this);
    label_->setObjectName(QStringLiteral("Label1"));
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);  // the server's text is never markup
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label_->setMinimumWidth(289);
    label_->setAccessibleName(Tr("What's new:"));

    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setVisible(false);
    progressBar_->setAccessibleName(Tr("Download progress"));

    btUpdateNow_ = new QPushButton(Tr("Update Now"), this);
    btUpdateNow_->setObjectName(QStringLiteral("btUpdateNow"));
    btUpdateNow_->setAccessibleName(Tr("Update Now"));
    btUpdateNow_->setDefault(true);
    // Only a required update names the second button Exit, because leaving through it ends the
    // program.
    const bool required = decision_.kind == TUpdateKind::Required;
    btCancel_ = new QPushButton(required ? Tr("Exit") : Tr("Skip"), this);
    btCancel_->setObjectName(QStringLiteral("btCancel"));
    btCancel_->setAccessibleName(btCancel_->text());

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(label_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btUpdateNow_);
    buttons->addWidget(btCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(progressBar_);
    layout->addLayout(buttons);
    setMinimumSize(397, 164);

    connect(btUpdateNow_, &QPushButton::clicked, this, &TfrmNewVersion::btUpdateNowClick);
    connect(btCancel_, &QPushButton::clicked, this, &TfrmNewVersion::btCancelClick);
    // The bar runs from 0 to 100 and takes the download's progress values directly.
    connect(download_, &TPackageDownload::progress, progressBar_, &QProgressBar::setValue);
    // A package that cannot be handed to the installer counts as a failed download, with the same
    // error box and release-page fallback.
    connect(download_, &TPackageDownload::succeeded, this, [this](const QString& path) {
        if (!actions_->openPackage(path)) {
            downloadFailed(Tr("Cannot open the downloaded package."));
            return;
        }
        // The installer replaces this program's files: start-up ends here.
        finishWith(false);
    });
    // The failure's second argument is not used here: every failure, aborts included, takes the
    // same path.
    connect(download_, &TPackageDownload::failed, this,
            [this](const QString& message, bool) { downloadFailed(message); });
}

TfrmNewVersion::~TfrmNewVersion() = default;

void TfrmNewVersion::setSslConfiguration(const QSslConfiguration& ssl) {
    download_->setSslConfiguration(ssl);
}
void TfrmNewVersion::setTransferTimeout(int milliseconds) {
    download_->setTransferTimeout(milliseconds);
}
bool TfrmNewVersion::downloading() const {
    return download_->isRunning();
}

void TfrmNewVersion::btUpdateNowClick() {
    // Without a package URL the dialog only points to the release page, if there is one, and
    // closes at once.
    if (endpoints_.packageUrl.empty()) {
        if (!endpoints_.releasePage.empty())
            actions_->openUrl(QUrl(QString::fromStdString(endpoints_.releasePage)));
        // Reading the release page needs no restart; only a required update ends start-up.
        finishWith(decision_.kind != TUpdateKind::Required);
        return;
    }
    // While the download runs, the second button aborts it and Update Now is disabled, so a second
    // download cannot be started over the first.
    btCancel_->setText(Tr("Abort"));
    btCancel_->setAccessibleName(btCancel_->text());
    btUpdateNow_->setEnabled(false);
    progressBar_->setValue(0);
    progressBar_->setVisible(true);
    download_->start(QUrl(QString::fromStdString(endpoints_.packageUrl)),
                     QUrl(QString::fromStdString(endpoints_.checksumUrl)));
}

void TfrmNewVersion::btCancelClick() {
    if (download_->isRunning()) {
        download_->abort();  // reports through `failed` at once
        return;
    }
    // Outside a download, Skip lets start-up go on and Exit ends it.
    finishWith(decision_.kind != TUpdateKind::Required);
}

void TfrmNewVersion::downloadFailed(const QString& message) {
    // The download's own message follows the general text after a blank line.
    actions_->showError(
        this, Tr("Failed to download update. Please download manually on website.") + "\r\n\r\n" +
                  message);
    if (!endpoints_.releasePage.empty())
        actions_->openUrl(QUrl(QString::fromStdString(endpoints_.releasePage)));
    // A failed download never ends the program; a required update still does.
    finishWith(decision_.kind != TUpdateKind::Required);
}

void TfrmNewVersion::finishWith(bool continueStartUp) {
    // Stored first, because accept and done close the dialog and the caller reads continueStartUp
    // afterwards.
    continueStartUp_ = continueStartUp;
    // done(Rejected) is used instead of reject(), because the override would abort the download or
    // overwrite continueStartUp_ with the required-update rule; after an optional package has been
    // handed to the installer, that would turn false back into true.
    if (continueStartUp)
        accept();
    else
        done(QDialog::Rejected);
}

void TfrmNewVersion::reject() {
    // Escape and the window's close button (QDialog's close event comes here too). Closing
    // during a download aborts it; the failure report then closes the dialog.
    if (download_->isRunning()) {
        download_->abort();
        return;
    }
    // Same rule as Skip or Exit: only an optional update lets start-up go on.
    continueStartUp_ = decision_.kind != TUpdateKind::Required;
    QDialog::reject();
}

}  // namespace tw
