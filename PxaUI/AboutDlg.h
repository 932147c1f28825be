#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class AboutDlg;
}

// The modal about box: the key-and-lock picture, the product name with its
// version, one line about the product, links to the home and support pages.
class AboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit AboutDlg(QWidget* parent = nullptr);
    ~AboutDlg() override;

private:
    std::unique_ptr<Ui::AboutDlg> ui;
};
