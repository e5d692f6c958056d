#pragma once

// The schema steps of the local message database. They run on the
// connection's worker, inside the open's exclusive transaction.

#include "core/runtime/sqlite_connection.h"

namespace ChatLocalDbSchema {
// Builds the current schema in an empty file.
void create(SqlSession& session, int version);
// Brings a file of `oldVersion` (1 up to the current version - 1) to the
// current schema, one step after the other, keeping its rows.
void upgrade(SqlSession& session, int oldVersion, int newVersion);
}  // namespace ChatLocalDbSchema
