#pragma once

#include <QDialog>

namespace wharfside::console {

// "About Wharfside": the product line, the picture and the installed memory.
class CAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr);
};

// The installed memory as the About box shows it: "%lu KB".
QString physicalMemoryText();

} // namespace wharfside::console
