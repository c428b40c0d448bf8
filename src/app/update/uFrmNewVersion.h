#pragma once
// The dialog that tells about a newer version (Skip / Update Now) or a required one
// (Exit / Update Now). "Update Now" opens the release page in the browser, or, where a
// package is offered, downloads it, checks its SHA-256 and hands it to the system's package
// installer. Tomewise never runs what it downloaded.
#include <QDialog>
#include <QSslConfiguration>
#include <QUrl>
#include <memory>

#include "update/uNewVersionCheck.h"
#include "update/uUpdateConfig.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tw {

class TPackageDownload;

// What the dialog does outside itself; tests record these instead.
class TUpdateActions {
  public:
    virtual ~TUpdateActions() = default;
    virtual void showError(QWidget* parent, const QString& message);
    virtual void openUrl(const QUrl& url);  // the browser
    // Hands a verified package to the system's installer (xdg-open); false when it cannot start.
    virtual bool openPackage(const QString& path);
};

class TfrmNewVersion : public QDialog {
    Q_OBJECT
  public:
    // `actions` may be null (the real message box, browser and installer).
    TfrmNewVersion(const TUpdateDecision& decision, const TUpdateEndpoints& endpoints,
                   QWidget* parent = nullptr, TUpdateActions* actions = nullptr);
    ~TfrmNewVersion() override;

    // Whether start-up may go on once the dialog has closed (false: the program ends).
    bool continueStartUp() const { return continueStartUp_; }

    void setSslConfiguration(const QSslConfiguration& ssl);
    void setTransferTimeout(int milliseconds);

    QPushButton* updateNowButton() const { return btUpdateNow_; }
    QPushButton* cancelButton() const { return btCancel_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QLabel* messageLabel() const { return label_; }
    bool downloading() const;

  protected:
    void reject() override;

  private:
    void btUpdateNowClick();
    void btCancelClick();
    void downloadFailed(const QString& message);
    void finishWith(bool continueStartUp);

    TUpdateDecision decision_;
    TUpdateEndpoints endpoints_;
    std::unique_ptr<TUpdateActions> ownActions_;
    TUpdateActions* actions_;
    TPackageDownload* download_;
    QLabel* label_;
    QProgressBar* progressBar_;
    QPushButton* btUpdateNow_;
    QPushButton* btCancel_;
    bool continueStartUp_ = true;
};

}  // namespace tw
