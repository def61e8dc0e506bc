#pragma once
#include "widgets/wabstractbutton.h"

class QAction;

// Icon-and-text button of a bar, with a glossy background, optional rounded ends and
// separator lines, and an optional external-link overlay on the icon.
// Its text is plain text.
class WBarButton : public WAbstractButton
{
    Q_OBJECT
public:
    enum EBarButtonFlag {
        ROUNDED_LEFT = 0x01,
        ROUNDED_RIGHT = 0x02,
        SEPARATOR_LEFT = 0x04,
        SEPARATOR_RIGHT = 0x08,
        HOVER_SEPARATOR_LEFT = 0x10,
        HOVER_SEPARATOR_RIGHT = 0x20,
    };

    explicit WBarButton(qint32 flags, QWidget *parent = nullptr);
    WBarButton(const QIcon &icon, const QString &text, qint32 flags, QWidget *parent = nullptr);
    WBarButton(QAction *action, qint32 flags, QWidget *parent = nullptr);

    qint32 flags() const { return mFlags; }
    bool externalLink() const { return mExternalLink; }
    void setExternalLink(bool externalLink);
    // Without its text the button is its icon alone: for a bar too narrow for every
    // text, where a cut text would say nothing.
    bool isTextShown() const { return mTextShown; }
    void setTextShown(bool shown);
    // The room its text takes beside the icon.
    int textExtent() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintBackground(QPainter &painter, const QColor *colours, qreal opacity) const;
    QSize iconExtent() const;

    qint32 mFlags = 0;
    bool mExternalLink = false;
    bool mTextShown = true;
};
