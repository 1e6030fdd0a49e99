#pragma once

#include <QDialog>

class QLineEdit;

namespace wharfside::console {

// "Send system message": one line of at most a message's length, OK and Cancel. Used
// for a message to chosen connections and for a broadcast alike.
class CMessageDialog : public QDialog {
    Q_OBJECT
public:
    explicit CMessageDialog(QWidget* parent = nullptr);

    QString text() const;

private:
    QLineEdit* m_text = nullptr;
};

} // namespace wharfside::console
