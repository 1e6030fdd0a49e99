#pragma once

namespace wharfside::data {

class CDatabase;

// Brings a database made by an older scripts/initdb up to the columns this program
// reads, so an upgrade never asks for a recreated database. Each step looks for what it
// adds first and does nothing where it is there; two processes upgrading at once both
// end with the column. Throws CDBException when a change cannot be made.
void upgradeSchema(CDatabase& db);

} // namespace wharfside::data
