/*
 * Keeps a stack of entered levels, each an id and a name, capped below kMaxLevels. enter refuses
 * at the cap, leave never drops below depth zero, and displayPath joins every name after the first
 * level's.
 */
#include "virtual_place.h"

namespace wharfside::data {

bool CVirtualPlace::enter(qint32 id, const QString& name)
{
    if (depth() + 1 >= kMaxLevels)
        return false;
    m_levels.push_back({id, name});
    return true;
}

void CVirtualPlace::leave()
{
    if (depth() > 0)
        m_levels.pop_back();
}

QString CVirtualPlace::displayPath() const
{
    QString text = QStringLiteral("/");
    for (size_t i = 1; i < m_levels.size(); ++i)
        text += m_levels[i].name + u'/';
    return text;
}

} // namespace wharfside::data
