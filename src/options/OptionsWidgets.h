#pragma once

#include <QFrame>
#include <QImage>
#include <QWidget>

namespace tvl {

// Pic_Preview: shows the preview canvas one pixel in from its border.
class PreviewBox : public QFrame {
    Q_OBJECT
public:
    explicit PreviewBox(QWidget* parent = nullptr);
    void setCanvas(const QImage& img);
    const QImage& canvas() const { return m_img; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage m_img;
};

// Pic_PreviewStego: a colour swatch that reports a click. The colour is 0x00BBGGRR.
class Swatch : public QFrame {
    Q_OBJECT
public:
    explicit Swatch(QWidget* parent = nullptr);
    void setBgr(quint32 bgr);
    quint32 bgr() const { return m_bgr; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    quint32 m_bgr = 0;
};

} // namespace tvl
