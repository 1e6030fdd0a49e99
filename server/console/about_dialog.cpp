/*
 * Builds the About dialog: the product picture beside a bold product line and the machine's
 * physical memory, with a single OK button that accepts it.
 */
#include "about_dialog.h"

#include "product_picture.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <unistd.h>

namespace wharfside::console {

// Pages are divided by 1024 before the page size is multiplied in, which keeps the product small.
// For example, 4,194,304 pages of 4096 bytes give 4096 × 4096 = 16,777,216 KB, and a remainder
// below 1024 pages is dropped. If either value is unknown, the text reads "0 KB".
QString physicalMemoryText()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const unsigned long kilobytes =
        pages > 0 && pageSize > 0
            ? static_cast<unsigned long>(pages) / 1024 * static_cast<unsigned long>(pageSize)
            : 0;
    return QString::asprintf("%lu KB", kilobytes);
}

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About Wharfside"));
    auto* picture = new QLabel(this);
    picture->setPixmap(productPicture(QSize(64, 64), devicePixelRatioF()));
    auto* product = new QLabel(QStringLiteral("Wharfside v2.00"), this);
    product->setObjectName(QStringLiteral("productLine"));
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);
    auto* memoryLabel = new QLabel(QStringLiteral("Physical Memory:"), this);
    auto* memory = new QLabel(physicalMemoryText(), this);
    memory->setObjectName(QStringLiteral("physicalMemory"));

    auto* text = new QGridLayout;
    text->addWidget(product, 0, 0, 1, 2);
    text->addWidget(memoryLabel, 1, 0);
    text->addWidget(memory, 1, 1);
    text->setColumnStretch(1, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(text, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // SetFixedSize makes the dialog take exactly the size of its content, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace wharfside::console
