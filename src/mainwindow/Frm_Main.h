#pragma once

#include <QMainWindow>

namespace tvl {

class Frm_Main : public QMainWindow {
    Q_OBJECT
public:
    explicit Frm_Main(QWidget* parent = nullptr);
};

} // namespace tvl
