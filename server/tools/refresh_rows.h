#pragma once

#include "records.h"

namespace wharfside::tools {

// The columns of a Files row that a refresh compares and writes: reading a large
// directory's rows costs a third of what whole rows cost. Edits write only the
// columns that changed.
class CRefreshRow : public data::CRecordset {
public:
    explicit CRefreshRow(data::CDatabase& db) : CRecordset(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Files]"); }

    qint32 m_ID;
    QString m_Name;
    bool m_Directory;
    qint32 m_Link;
    QString m_Path;
    qint64 m_Size;
    QDateTime m_Created, m_Modified, m_LastRead;

protected:
    void doFieldExchange(data::CFieldExchange& fx) override
    {
        fx.field("ID", m_ID);
        fx.field("Name", m_Name, data::kText);
        fx.field("Directory", m_Directory);
        fx.field("Link", m_Link);
        fx.field("Path", m_Path, data::kText);
        fx.field("Size", m_Size);
        fx.field("Created", m_Created);
        fx.field("Modified", m_Modified);
        fx.field("Last Read", m_LastRead);
    }
};

} // namespace wharfside::tools
