#pragma once
#include "shares/trequestpasswordfile.h"
#include "widgets/wdialog.h"

#include <QList>
#include <QMetaType>

class QCheckBox;
class QLineEdit;

// Asks for the password of a contact's protected shared folder and reports the answer.
// The path is plain text (its last segment is escaped before it is set in bold). A
// remembered password is kept in the system keychain, never in the settings.
class WRequestPassword : public WDialog
{
    Q_OBJECT
public:
    WRequestPassword(const QList<TRequestPasswordFile> &files, const QString &path, qint32 code,
                     QWidget *parent = nullptr);

    static WRequestPassword *showRequest(const QString &path, qint32 code, QWidget *parent = nullptr);
    static WRequestPassword *showRequest(const QList<TRequestPasswordFile> &files, const QString &path, qint32 code,
                                         QWidget *parent = nullptr);

    QString settingsKey() const { return mSettingsKey; }
    QLineEdit *passwordEdit() const { return mPasswordEdit; }
    QCheckBox *saveBox() const { return mSaveBox; }

signals:
    void passwordAccepted(const QList<TRequestPasswordFile> &files, const QString &path, const QString &password,
                          qint32 code);
    void passwordAccepted(const QString &path, const QString &password, qint32 code);
    void passwordRejected(const QString &path);

public slots:
    void reject() override;
    void acceptPassword();
    void setOkEnabled();

private:
    QLineEdit *mPasswordEdit = nullptr;
    QCheckBox *mSaveBox = nullptr;
    QString mPath;
    QString mSettingsKey;
    qint32 mCode = 0;
    QList<TRequestPasswordFile> mFiles;
};

Q_DECLARE_METATYPE(TRequestPasswordFile)
