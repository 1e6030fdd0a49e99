/*
 * Gives a caller a database on which its work runs as one transaction. If the shared database
 * already has a transaction open, it joins that one. Otherwise it takes a separate connection and
 * begins a transaction there, holding the write mutex on SQLite.
 */
#include "unit_of_work.h"

#include "database.h"
#include "dialect.h"
#include "transaction.h"

namespace wharfside::data {

CUnitOfWork::CUnitOfWork(CDatabase& shared) : m_shared(shared)
{
    // When joined, commit does nothing here; the outer transaction decides the outcome.
    if (shared.inTransaction()) {
        m_db = &shared;
        return;
    }
    if (shared.dialect().backend() == Backend::SQLite)
        m_sqliteWrites = std::unique_lock(shared.m_writeMutex);
    m_work = shared.takeWorkConnection();
    m_transaction = std::make_unique<CTransaction>(*m_work);
    m_db = m_work.get();
}

CUnitOfWork::~CUnitOfWork()
{
    // Rolled back first (when not committed), then the connection goes back idle.
    m_transaction.reset();
    m_shared.returnWorkConnection(std::move(m_work));
}

void CUnitOfWork::commit()
{
    if (m_transaction)
        m_transaction->commit();
}

} // namespace wharfside::data
