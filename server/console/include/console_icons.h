#pragma once

#include <QIcon>

class QWidget;

// The monitoring windows' icons: the desktop theme's where it has one, else the
// style's own, so they match the rest of the desktop either way.
namespace wharfside::console::icons {

QIcon connections(const QWidget* widget);
QIcon console(const QWidget* widget);
QIcon spy(const QWidget* widget);
// A spy whose session has ended.
QIcon spyEnded(const QWidget* widget);
QIcon kill(const QWidget* widget);
QIcon message(const QWidget* widget);
QIcon clear(const QWidget* widget);

} // namespace wharfside::console::icons

namespace wharfside::console::icons {

// A node of the Directories window's tree, closed or open.
QIcon treeNode(int kind, bool open, const QWidget* widget);

} // namespace wharfside::console::icons
