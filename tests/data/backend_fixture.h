/*
 * A gtest fixture parameterised by backend. SetUp builds a fresh TestDatabase for GetParam() and a
 * CDataObjects over a connection from it, and TearDown drops them in the reverse order. The macro
 * instantiates a suite for SQLite and PostgreSQL, naming each instance through backendParamName,
 * so each TEST_P case of a suite deriving from BackendTest runs once per backend.
 */
#pragma once

#include "data_objects.h"
#include "test_database.h"

#include <gtest/gtest.h>

#include <memory>

namespace wharfside::testing {

// Runs a suite once per backend against a fresh database.
class BackendTest : public ::testing::TestWithParam<TestBackend> {
protected:
    void SetUp() override
    {
        m_database = std::make_unique<TestDatabase>(GetParam());
        m_data = std::make_unique<data::CDataObjects>(m_database->connect());
    }
    void TearDown() override
    {
        // The data objects were built over a connection from m_database, so they are released
        // before the database.
        m_data.reset();
        m_database.reset();
    }

    // Reaches the connection through m_data, so it is usable only between SetUp and TearDown.
    data::CDatabase& db() { return m_data->db(); }
    data::CDataObjects& objects() { return *m_data; }

    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<data::CDataObjects> m_data;
};

// Gives each instantiation a readable suffix from backendName.
inline std::string backendParamName(const ::testing::TestParamInfo<TestBackend>& info)
{
    return backendName(info.param);
}

#define WHARFSIDE_ON_EVERY_BACKEND(Suite)                                                          \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                      \
                             ::testing::Values(::wharfside::testing::TestBackend::SQLite,          \
                                               ::wharfside::testing::TestBackend::PostgreSQL),     \
                             ::wharfside::testing::backendParamName)

} // namespace wharfside::testing
