// Control of the simulated installer database behind a session: the package's
// tables and their rows.
//
// Views understand the query forms the helpers use:
//   SELECT * | column, ... FROM table, ... [WHERE operand = operand [AND ...]]
// with names plain or in backquotes (table.column where needed), and 'text'
// or integer literals. A view hands out each table's rows in the order of its
// primary key, where integers compare by value and texts by when the database
// first saw them (table and column names, then cells, in the order added), as
// the installer's string pool orders them; with several tables, the last
// table of the query is walked outermost. MsiViewModify simulates MSIMODIFY_DELETE and
// MSIMODIFY_INSERT_TEMPORARY; other modes answer ERROR_INVALID_PARAMETER.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "win/types.h"

namespace sim {

struct MsiColumn {
    std::u16string name;
    bool integer = false;  // an integer column; otherwise a string column
    bool key = false;      // part of the primary key
    bool nullable = true;  // keys are never nullable
};

// One cell: null, an integer or a text.
using MsiCell = std::variant<std::monostate, int, std::u16string>;

struct MsiRow {
    std::vector<MsiCell> cells;
    bool temporary = false;  // inserted for this installation only
};

// Adds an empty table to the package of `session` (replacing one of that name).
void msiAddTable(MSIHANDLE session, const std::u16string& table, std::vector<MsiColumn> columns);
// Appends a persistent row; cells follow the table's columns.
void msiAddRow(MSIHANDLE session, const std::u16string& table, std::vector<MsiCell> cells);
// The rows of a table in the order they were added (empty when there is no such table).
std::vector<MsiRow> msiRows(MSIHANDLE session, const std::u16string& table);

}  // namespace sim
