#pragma once
#include <QIcon>
#include <QString>
#include <QWidget>

class KNetworkTraffic;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QSlider;
class QSpinBox;
class QVBoxLayout;

// The "Traffic" page of the options dialog: how many uploads and downloads run in all
// and per contact, the upload speed limit, the download folder, pre-allocation and the
// sound at the end of a download. It shows the transfer manager's values and hands them
// back when the dialog is accepted.
class WTrafficOptions : public QWidget
{
    Q_OBJECT
public:
    // The total downloads slider's last step, which stands for no limit.
    static constexpr int UnlimitedStep = 17;
    static constexpr int Unlimited = 32767;

    explicit WTrafficOptions(QWidget *parent);

    static QString optionTitle();
    static QIcon optionIcon();
    static QString optionDescription();
    void connectToContainer(QObject *dialog);

    // Where the folder dialog starts: the chosen folder while it exists, else home.
    QString startFolder() const;
    // The width the folder label may take in its group box.
    int pathLabelWidth() const;

    QString downloadPath() const { return mDownloadPath; }
    QLabel *downloadPathLabel() const { return mDownloadPathLabel; }
    QSlider *maxUploadsSlider() const { return mMaxUploads; }
    QSlider *maxUploadsPerUserSlider() const { return mMaxUploadsPerUser; }
    QSlider *maxDownloadsSlider() const { return mMaxDownloads; }
    QSlider *maxDownloadsPerUserSlider() const { return mMaxDownloadsPerUser; }
    QLabel *maxUploadsLabel() const { return mMaxUploadsValue; }
    QLabel *maxUploadsPerUserLabel() const { return mMaxUploadsPerUserValue; }
    QLabel *maxDownloadsLabel() const { return mMaxDownloadsValue; }
    QLabel *maxDownloadsPerUserLabel() const { return mMaxDownloadsPerUserValue; }
    QCheckBox *limitSpeedBox() const { return mLimitSpeed; }
    QSpinBox *speedLimitBox() const { return mSpeedLimit; }
    QLabel *speedUnitLabel() const { return mSpeedUnit; }
    QCheckBox *idleBox() const { return mNoLimitWhileIdle; }
    QCheckBox *preAllocateBox() const { return mPreAllocate; }
    QCheckBox *soundBox() const { return mSound; }

public slots:
    void setDownNum(int value);
    void chooseDownloadPath();
    void apply();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUploads();
    void buildDownloads();
    void showDownloadPath();

    KNetworkTraffic *mManager = nullptr;
    QVBoxLayout *mLayout = nullptr;
    QCheckBox *mNoLimitWhileIdle = nullptr;
    QCheckBox *mLimitSpeed = nullptr;
    QLabel *mMaxUploadsValue = nullptr;
    QLabel *mMaxUploadsPerUserValue = nullptr;
    QSpinBox *mSpeedLimit = nullptr;
    QLabel *mSpeedUnit = nullptr;
    QSlider *mMaxUploads = nullptr;
    QSlider *mMaxUploadsPerUser = nullptr;
    QHBoxLayout *mMaxUploadsRow = nullptr;
    QHBoxLayout *mMaxUploadsPerUserRow = nullptr;
    QString mDownloadPath;
    QLabel *mDownloadPathLabel = nullptr;
    QCheckBox *mSound = nullptr;
    QCheckBox *mPreAllocate = nullptr;
    QLabel *mMaxDownloadsValue = nullptr;
    QLabel *mMaxDownloadsPerUserValue = nullptr;
    QSlider *mMaxDownloads = nullptr;
    QSlider *mMaxDownloadsPerUser = nullptr;
    QHBoxLayout *mMaxDownloadsRow = nullptr;
    QHBoxLayout *mMaxDownloadsPerUserRow = nullptr;
};
