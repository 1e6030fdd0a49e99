#include "data_objects.h"

namespace wharfside::data {

CDataObjects::CDataObjects(std::unique_ptr<CDatabase> db)
    : m_db(std::move(db)), m_logWriter(std::make_unique<CDBLog>(*m_db))
{
    // The writer is opened on first use; opening it here on the whole table would read
    // every row for nothing.
}

CDataObjects::~CDataObjects()
{
    m_logWriter.reset();
    m_db.reset();
}

} // namespace wharfside::data
