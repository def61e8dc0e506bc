#pragma once
#include <QWidget>

// The background of a profile's content column: white at the bottom, light grey at the top.
class WGradBg : public QWidget
{
    Q_OBJECT
public:
    explicit WGradBg(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
