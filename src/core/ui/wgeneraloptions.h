#pragma once
#include <QIcon>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QVBoxLayout;

// The "General" page of the options dialog: start with the system, and the language of
// the next start.
class WGeneralOptions : public QWidget
{
    Q_OBJECT
public:
    explicit WGeneralOptions(QWidget *parent);

    static QString optionTitle();
    static QIcon optionIcon();
    static QString optionDescription();
    void connectToContainer(QObject *dialog);

    QCheckBox *startupBox() const { return mStartup; }
    QComboBox *languageList() const { return mLanguages; }

public slots:
    void apply();

private:
    QVBoxLayout *mLayout = nullptr;
    QCheckBox *mStartup = nullptr;
    QComboBox *mLanguages = nullptr;
};
