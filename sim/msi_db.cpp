// Simulated installer database of a session: tables with typed columns and a
// primary key, views on one or more tables, fetch, delete and temporary insert.
#include "sim/msi_db.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "sim/state/msi.h"
#include "sim/sim.h"
#include "win/win.h"

namespace sim::msi {

// The id comes from Database::nextRow and is never reused, so a view can keep row ids from one
// execution and later find out, with findRow, whether a row has been deleted since.
struct StoredRow {
    std::uint64_t id;
    std::vector<MsiCell> cells;
    // True only for rows added by insertTemporary; msiAddRow stores false, and msiRows reports the
    // flag.
    bool temporary;
};

struct Table {
    std::vector<MsiColumn> columns;
    std::vector<StoredRow> rows;
};

struct Database {
    // Assigning a table under an existing name in msiAddTable replaces it and drops its rows.
    std::map<std::u16string, Table> tables;  // table names are case-sensitive
    std::uint64_t nextRow = 1;
    // The string pool: each text by the order in which the database first saw
    // it (table and column names included). Key texts compare by it.
    std::map<std::u16string, std::size_t> strings;

    // emplace keeps the first rank, so re-interning changes nothing; ranks start at 1. If "Zeta"
    // is seen before "Alpha", "Zeta" gets 1 and sorts first in key order.
    void intern(const std::u16string& text) { strings.emplace(text, strings.size() + 1); }
    void intern(const std::vector<MsiCell>& cells) {
        for (const auto& c : cells)
            if (auto* t = std::get_if<std::u16string>(&c)) intern(*t);
    }
};

// A side of a WHERE equality: a column of one of the view's tables, a quoted text literal, or a
// decimal integer.
struct Operand {
    enum Kind { Column, Text, Number } kind = Text;
    std::size_t table = 0, column = 0;  // Column: index in the view's tables, index in that table
    std::u16string text;
    int number = 0;
};

struct Condition {
    Operand left, right;
};

// A parsed query that shares its database with the session, so rows added or deleted through any
// handle are seen by every view.
struct View {
    std::shared_ptr<Database> db;
    std::vector<std::u16string> tables;
    std::vector<std::pair<std::size_t, std::size_t>> columns;  // (table, column) of each record field
    std::vector<Condition> where;
    bool executed = false;
    // Filled by MsiViewExecute. Each entry lists row ids in the order the tables appear after
    // FROM, not in the order they are walked.
    std::vector<std::vector<std::uint64_t>> result;  // row ids, one per table
    // Index of the next entry of result that MsiViewFetch will try.
    std::size_t next = 0;
};

namespace {

// ---------------------------------------------------------------- query text

struct Token {
    enum Kind { Word, Quoted, Text, Number, Symbol, End } kind;
    std::u16string text;
};

bool isNameChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Backtick quotes give a name and single quotes give a text literal; neither has an escape, and a
// missing closing quote fails the whole query. Digits are checked before name characters, so
// "12ab" becomes the Number "12" followed by the Word "ab". A minus is its own Symbol, and any
// other character rejects the query.
bool tokenize(const std::u16string& q, std::vector<Token>& out) {
    std::size_t i = 0;
    while (i < q.size()) {
        char16_t c = q[i];
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            ++i;
        } else if (c == u'`' || c == u'\'') {
            std::size_t end = q.find(c, i + 1);
            if (end == std::u16string::npos) return false;
            out.push_back({c == u'`' ? Token::Quoted : Token::Text, q.substr(i + 1, end - i - 1)});
            i = end + 1;
        } else if (c >= u'0' && c <= u'9') {
            std::size_t start = i;
            while (i < q.size() && q[i] >= u'0' && q[i] <= u'9') ++i;
            out.push_back({Token::Number, q.substr(start, i - start)});
        } else if (isNameChar(c)) {
            std::size_t start = i;
            while (i < q.size() && isNameChar(q[i])) ++i;
            out.push_back({Token::Word, q.substr(start, i - start)});
        } else if (c == u'*' || c == u',' || c == u'=' || c == u'.' || c == u'-') {
            out.push_back({Token::Symbol, std::u16string(1, c)});
            ++i;
        } else {
            return false;
        }
    }
    // The End token lets the parser read t_[pos_] without bounds checks, since it never moves past
    // End.
    out.push_back({Token::End, u""});
    return true;
}

class Parser {
public:
    Parser(const std::vector<Token>& tokens, const Database& db) : t_(tokens), db_(db) {}

    // Accepts SELECT (* | refs) FROM tables [WHERE a = b {AND a = b}] and requires End afterwards.
    // Keywords are matched with detail::iequal, but table and column names are compared exactly.
    // Every table named after FROM must already exist.
    bool parse(View& view) {
        if (!keyword(u"SELECT")) return false;
        struct Ref {
            std::u16string table, column;
        };
        std::vector<Ref> selected;
        bool all = symbol(u"*");
        if (!all) {
            do {
                Ref r;
                if (!columnRef(r.table, r.column)) return false;
                selected.push_back(r);
            } while (symbol(u","));
        }
        if (!keyword(u"FROM")) return false;
        do {
            std::u16string table;
            if (!name(table) || !db_.tables.count(table)) return false;
            view.tables.push_back(table);
        } while (symbol(u","));

        // Named columns can only be resolved after the FROM list is known, so the parser first
        // keeps them as text and resolves them here.
        if (all) {
            for (std::size_t ti = 0; ti < view.tables.size(); ++ti)
                for (std::size_t ci = 0; ci < db_.tables.at(view.tables[ti]).columns.size(); ++ci)
                    view.columns.push_back({ti, ci});
        } else {
            for (const auto& r : selected) {
                std::size_t ti, ci;
                if (!resolve(view, r.table, r.column, ti, ci)) return false;
                view.columns.push_back({ti, ci});
            }
        }

        if (keyword(u"WHERE")) {
            do {
                Condition c;
                if (!operand(view, c.left) || !symbol(u"=") || !operand(view, c.right)) return false;
                view.where.push_back(c);
            } while (keyword(u"AND"));
        }
        return t_[pos_].kind == Token::End;
    }

private:
    bool keyword(const char16_t* word) {
        if (t_[pos_].kind != Token::Word || !detail::iequal(t_[pos_].text, word)) return false;
        ++pos_;
        return true;
    }
    bool symbol(const char16_t* s) {
        if (t_[pos_].kind != Token::Symbol || t_[pos_].text != s) return false;
        ++pos_;
        return true;
    }
    // A quoted name may be a keyword. A bare word may not be one of the four keywords, so "SELECT
    // * FROM FROM" fails, while "SELECT * FROM `FROM`" is accepted.
    bool name(std::u16string& out) {
        const Token& tok = t_[pos_];
        if (tok.kind == Token::Quoted ||
            (tok.kind == Token::Word && !detail::iequal(tok.text, u"FROM") && !detail::iequal(tok.text, u"WHERE") &&
             !detail::iequal(tok.text, u"AND") && !detail::iequal(tok.text, u"SELECT"))) {
            out = tok.text;
            ++pos_;
            return true;
        }
        return false;
    }
    bool columnRef(std::u16string& table, std::u16string& column) {
        if (!name(column)) return false;
        if (symbol(u".")) {
            table = column;
            return name(column);
        }
        return true;
    }
    // Without a table qualifier every listed table is searched. A name found twice is ambiguous
    // and rejected, even as T.C when T appears twice after FROM.
    bool resolve(const View& view, const std::u16string& table, const std::u16string& column, std::size_t& ti,
                 std::size_t& ci) const {
        bool found = false;
        for (std::size_t i = 0; i < view.tables.size(); ++i) {
            if (!table.empty() && view.tables[i] != table) continue;
            const auto& cols = db_.tables.at(view.tables[i]).columns;
            for (std::size_t k = 0; k < cols.size(); ++k) {
                if (cols[k].name != column) continue;
                if (found) return false;  // ambiguous
                ti = i;
                ci = k;
                found = true;
            }
        }
        return found;
    }
    bool operand(const View& view, Operand& out) {
        const Token& tok = t_[pos_];
        if (tok.kind == Token::Text) {
            out.kind = Operand::Text;
            out.text = tok.text;
            ++pos_;
            return true;
        }
        // The minus sign is allowed only before a number. The bound lets "-2147483648" through but
        // rejects "2147483648".
        bool negative = symbol(u"-");
        if (t_[pos_].kind == Token::Number) {
            out.kind = Operand::Number;
            long long v = 0;
            for (char16_t c : t_[pos_].text) v = v * 10 + (c - u'0');
            if (v > 0x7FFFFFFFLL + (negative ? 1 : 0)) return false;
            out.number = static_cast<int>(negative ? -v : v);
            ++pos_;
            return true;
        }
        if (negative) return false;
        std::u16string table, column;
        if (!columnRef(table, column)) return false;
        out.kind = Operand::Column;
        return resolve(view, table, column, out.table, out.column);
    }

    const std::vector<Token>& t_;
    const Database& db_;
    std::size_t pos_ = 0;
};

// ---------------------------------------------------------------- rows

StoredRow* findRow(Table& table, std::uint64_t id) {
    for (auto& r : table.rows)
        if (r.id == id) return &r;
    return nullptr;
}

// The result is always engaged; the optional only wraps the cell. Column operands read the current
// combination of rows, indexed by the view's table order.
std::optional<MsiCell> valueOf(const std::vector<const StoredRow*>& rows, const Operand& op) {
    if (op.kind == Operand::Text) return MsiCell(op.text);
    if (op.kind == Operand::Number) return MsiCell(op.number);
    return rows[op.table]->cells[op.column];
}

bool matches(const View& view, const std::vector<const StoredRow*>& rows) {
    for (const auto& c : view.where) {
        auto a = valueOf(rows, c.left), b = valueOf(rows, c.right);
        // A null on either side fails the condition, so comparing a column with itself still drops
        // rows where that column is null.
        if (std::holds_alternative<std::monostate>(*a) || std::holds_alternative<std::monostate>(*b)) return false;
        // Cells of different alternatives are never equal, so an integer column holding 5 does not
        // match the text '5'.
        if (*a != *b) return false;
    }
    return true;
}

// A table's rows as the installer keeps them: in the order of the primary key,
// integers by value, texts by their place in the string pool.
std::vector<const StoredRow*> inKeyOrder(const Database& db, const Table& table) {
    std::vector<const StoredRow*> rows;
    for (const auto& r : table.rows) rows.push_back(&r);
    // A null ranks at -2^40, below every int, so null keys sort first. Text ranks are pool
    // positions and can interleave with integer values.
    auto rank = [&db](const MsiCell& cell) -> long long {
        if (auto* n = std::get_if<int>(&cell)) return *n;
        if (auto* t = std::get_if<std::u16string>(&cell)) return static_cast<long long>(db.strings.at(*t));
        return -(1LL << 40);  // null
    };
    // A stable sort is used, so rows with equal keys, or tables without any key column, keep the
    // order in which they were added.
    std::stable_sort(rows.begin(), rows.end(), [&](const StoredRow* a, const StoredRow* b) {
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            if (!table.columns[c].key) continue;
            const long long x = rank(a->cells[c]), y = rank(b->cells[c]);
            if (x != y) return x < y;
        }
        return false;
    });
    return rows;
}

// Every combination of rows that meets the conditions. The last table of the
// query is walked outermost, the first innermost.
void collect(View& view, const std::vector<std::vector<const StoredRow*>>& tables, std::size_t level,
             std::vector<const StoredRow*>& rows) {
    if (level == view.tables.size()) {
        if (!matches(view, rows)) return;
        std::vector<std::uint64_t> ids;
        for (const auto* r : rows) ids.push_back(r->id);
        view.result.push_back(std::move(ids));
        return;
    }
    // The query's last table is walked outermost. For FROM A, B with rows a1, a2 and b1, b2, the
    // results come as (a1,b1), (a2,b1), (a1,b2), (a2,b2).
    const std::size_t t = view.tables.size() - 1 - level;
    for (const StoredRow* r : tables[t]) {
        rows[t] = r;
        collect(view, tables, level + 1, rows);
    }
}

// to_string gives only ASCII digits and a minus sign, so widening each char to char16_t is exact.
std::u16string decimal(int v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

// Accepts an optional leading minus followed by digits only, so "", "-" and "+1" fail. The loop
// stops once the magnitude passes 2^31, and the later check keeps "-2147483648" but rejects
// "2147483648".
bool parseInteger(const std::u16string& text, int& out) {
    if (text.empty()) return false;
    std::size_t i = text[0] == u'-' ? 1 : 0;
    if (i == text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        v = v * 10 + (text[i] - u'0');
        if (v > 0x80000000LL) return false;
    }
    if (text[0] == u'-') v = -v;
    if (v > 0x7FFFFFFFLL) return false;
    out = static_cast<int>(v);
    return true;
}

// Answers null both for an unknown handle and for a handle of another kind, so callers cannot tell
// the two apart.
template <typename T>
T* object(MSIHANDLE h) {
    auto& handles = installer().handles;
    auto it = handles.find(h);
    if (it == handles.end()) return nullptr;
    auto* p = std::get_if<std::shared_ptr<T>>(&it->second);
    return p ? p->get() : nullptr;
}

// Returns shared ownership rather than a raw pointer. MsiViewFetch and MsiViewModify need it to
// compare the view with a record's fetchedFrom and to store that link.
std::shared_ptr<View> viewPtr(MSIHANDLE h) {
    auto& handles = installer().handles;
    auto it = handles.find(h);
    if (it == handles.end()) return nullptr;
    auto* p = std::get_if<std::shared_ptr<View>>(&it->second);
    return p ? *p : nullptr;
}

std::shared_ptr<Database> databaseOf(Session& s) {
    // The session's database is created on first use, and every later handle reaches the same
    // instance.
    if (!s.database) s.database = std::make_shared<Database>();
    return s.database;
}

// Works only on a single-table view. Record field i+1 goes to the i-th selected column, so the
// view's column order decides where each value lands. Fields beyond the record stay null. An
// integer column takes the record's integer if set, otherwise it parses the text, where empty
// means null. A text column stays null when the text is empty.
UINT insertTemporary(View& view, const Record& record) {
    if (view.tables.size() != 1) return ERROR_FUNCTION_FAILED;
    Table& table = view.db->tables.at(view.tables[0]);
    std::vector<MsiCell> cells(table.columns.size());
    for (std::size_t i = 0; i < view.columns.size(); ++i) {
        const UINT field = static_cast<UINT>(i + 1);
        if (field >= record.fields.size()) break;
        const MsiColumn& col = table.columns[view.columns[i].second];
        MsiCell& cell = cells[view.columns[i].second];
        auto integer = record.integers.find(field);
        const std::u16string& text = record.fields[field];
        if (col.integer) {
            int v = 0;
            if (integer != record.integers.end())
                cell = integer->second;
            else if (text.empty())
                cell = std::monostate{};
            else if (parseInteger(text, v))
                cell = v;
            else
                return ERROR_FUNCTION_FAILED;
        } else if (!text.empty()) {
            cell = text;
        }
    }
    // A null in a key column or a non-nullable column fails the insert before anything is stored.
    for (std::size_t c = 0; c < table.columns.size(); ++c)
        if ((table.columns[c].key || !table.columns[c].nullable) && std::holds_alternative<std::monostate>(cells[c]))
            return ERROR_FUNCTION_FAILED;
    for (const auto& row : table.rows) {
        bool same = true;
        for (std::size_t c = 0; c < table.columns.size() && same; ++c)
            if (table.columns[c].key && row.cells[c] != cells[c]) same = false;
        if (same) return ERROR_FUNCTION_FAILED;  // a row with this primary key exists
    }
    // New texts are interned before the row is stored, so inKeyOrder can rank them by pool
    // position.
    view.db->intern(cells);
    table.rows.push_back({view.db->nextRow++, std::move(cells), true});
    return ERROR_SUCCESS;
}

}  // namespace
}  // namespace sim::msi

// ---------------------------------------------------------------- test control

namespace sim {

// Key columns are forced to be non-nullable. The table and column names also go into the string
// pool and take up ranks there.
void msiAddTable(MSIHANDLE session, const std::u16string& table, std::vector<MsiColumn> columns) {
    auto db = msi::databaseOf(*msi::session(session));
    db->intern(table);
    for (auto& c : columns) {
        if (c.key) c.nullable = false;
        db->intern(c.name);
    }
    db->tables[table] = msi::Table{std::move(columns), {}};
}

void msiAddRow(MSIHANDLE session, const std::u16string& table, std::vector<MsiCell> cells) {
    auto db = msi::databaseOf(*msi::session(session));
    auto& t = db->tables.at(table);
    // Rows that are too short are padded with nulls and longer ones are cut off. No check on the
    // key or on nulls is made here, unlike insertTemporary.
    cells.resize(t.columns.size());
    db->intern(cells);
    t.rows.push_back({db->nextRow++, std::move(cells), false});
}

// Rows come back in the order they were added, not in key order. An unknown table gives an empty
// list.
std::vector<MsiRow> msiRows(MSIHANDLE session, const std::u16string& table) {
    std::vector<MsiRow> out;
    auto db = msi::databaseOf(*msi::session(session));
    auto it = db->tables.find(table);
    if (it == db->tables.end()) return out;
    for (const auto& r : it->second.rows) out.push_back({r.cells, r.temporary});
    return out;
}

}  // namespace sim

// ---------------------------------------------------------------- the seam

namespace sim {
namespace {
const detail::SimulatedFunctions simulated{
    "MsiGetActiveDatabase", "MsiDatabaseOpenViewW", "MsiViewExecute", "MsiViewFetch", "MsiViewModify",
    "MsiViewClose", "MsiRecordSetInteger"
};
}  // namespace
}  // namespace sim

namespace win {

using namespace sim::msi;

MSIHANDLE MsiGetActiveDatabase(MSIHANDLE install) {
    // When sim::detail::enter yields a value, this function answers 0 whatever that value is,
    // while the functions below return the value itself.
    if (auto f = sim::detail::enter("MsiGetActiveDatabase")) return 0;
    Session* s = session(install);
    // A deferred session never gets a database. Each other call adds a new handle to the same
    // database.
    if (!s || s->deferred) return 0;
    return addHandle(databaseOf(*s));
}

UINT MsiDatabaseOpenViewW(MSIHANDLE database, const char16_t* query, MSIHANDLE* view) {
    if (auto f = sim::detail::enter("MsiDatabaseOpenViewW", query)) return static_cast<UINT>(*f);
    auto& handles = installer().handles;
    auto it = handles.find(database);
    auto* db = it == handles.end() ? nullptr : std::get_if<std::shared_ptr<Database>>(&it->second);
    // The handle is checked before the arguments, and it must be a database handle, not just any
    // open one.
    if (!db) return ERROR_INVALID_HANDLE;
    if (!query || !view) return ERROR_INVALID_PARAMETER;
    std::vector<Token> tokens;
    auto v = std::make_shared<View>();
    v->db = *db;
    // On a syntax failure no handle is added and *view is left as it was.
    if (!tokenize(query, tokens) || !Parser(tokens, **db).parse(*v)) return ERROR_BAD_QUERY_SYNTAX;
    *view = addHandle(v);
    return ERROR_SUCCESS;
}

// Parameters are ignored. Running it again on the same view starts over from a fresh snapshot of
// row ids, and rows added afterwards stay unseen until the next run.
UINT MsiViewExecute(MSIHANDLE view, MSIHANDLE /*parameters*/) {
    if (auto f = sim::detail::enter("MsiViewExecute")) return static_cast<UINT>(*f);
    View* v = object<View>(view);
    if (!v) return ERROR_INVALID_HANDLE;
    v->result.clear();
    v->next = 0;
    std::vector<std::vector<const StoredRow*>> tables;
    for (const auto& name : v->tables) tables.push_back(inKeyOrder(*v->db, v->db->tables.at(name)));
    std::vector<const StoredRow*> rows(v->tables.size());
    collect(*v, tables, 0, rows);
    v->executed = true;
    return ERROR_SUCCESS;
}

UINT MsiViewFetch(MSIHANDLE view, MSIHANDLE* record) {
    if (auto f = sim::detail::enter("MsiViewFetch")) return static_cast<UINT>(*f);
    std::shared_ptr<View> v = viewPtr(view);
    if (!v) return ERROR_INVALID_HANDLE;
    if (!record) return ERROR_INVALID_PARAMETER;
    // Fetching before execute, or after MsiViewClose, fails instead of answering
    // ERROR_NO_MORE_ITEMS.
    if (!v->executed) return ERROR_FUNCTION_FAILED;
    while (v->next < v->result.size()) {
        const auto& ids = v->result[v->next++];
        std::vector<const StoredRow*> rows;
        for (std::size_t t = 0; t < ids.size(); ++t) {
            const StoredRow* r = findRow(v->db->tables.at(v->tables[t]), ids[t]);
            if (!r) break;  // deleted since the view was executed
            rows.push_back(r);
        }
        // A combination that lost a row to a delete is skipped and the next one is tried, so a
        // fetch never returns stale data.
        if (rows.size() != ids.size()) continue;
        Record out;
        // Field 0 stays empty. A null cell is left as empty text with no integer, which is what
        // MsiRecordSetInteger also does for MSI_NULL_INTEGER.
        out.fields.resize(v->columns.size() + 1);
        for (std::size_t i = 0; i < v->columns.size(); ++i) {
            const sim::MsiCell& cell = rows[v->columns[i].first]->cells[v->columns[i].second];
            const UINT field = static_cast<UINT>(i + 1);
            if (auto* n = std::get_if<int>(&cell)) {
                out.fields[field] = decimal(*n);
                out.integers[field] = *n;
            } else if (auto* t = std::get_if<std::u16string>(&cell)) {
                out.fields[field] = *t;
            }
        }
        // The record holds only a weak link to its view, used by MSIMODIFY_DELETE to check where
        // the record came from.
        out.fetchedFrom = v;
        out.rows = ids;
        *record = addHandle(std::move(out));
        return ERROR_SUCCESS;
    }
    *record = 0;
    return ERROR_NO_MORE_ITEMS;
}

UINT MsiViewModify(MSIHANDLE view, MSIMODIFY mode, MSIHANDLE record) {
    if (auto f = sim::detail::enter("MsiViewModify")) return static_cast<UINT>(*f);
    std::shared_ptr<View> v = viewPtr(view);
    Record* r = sim::msi::record(record);
    if (!v || !r) return ERROR_INVALID_HANDLE;
    switch (mode) {
        case MSIMODIFY_DELETE: {
            // A delete needs a single-table view and a record fetched from this same view object;
            // a record from another view on the same table is refused.
            if (v->tables.size() != 1 || r->fetchedFrom.lock() != v) return ERROR_FUNCTION_FAILED;
            auto& rows = v->db->tables.at(v->tables[0]).rows;
            for (auto it = rows.begin(); it != rows.end(); ++it) {
                if (it->id == r->rows[0]) {
                    rows.erase(it);
                    return ERROR_SUCCESS;
                }
            }
            // Deleting the same record twice fails, because its row id is gone after the first
            // delete.
            return ERROR_FUNCTION_FAILED;  // the row was deleted already
        }
        case MSIMODIFY_INSERT_TEMPORARY:
            return insertTemporary(*v, *r);
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

UINT MsiViewClose(MSIHANDLE view) {
    if (auto f = sim::detail::enter("MsiViewClose")) return static_cast<UINT>(*f);
    View* v = object<View>(view);
    if (!v) return ERROR_INVALID_HANDLE;
    // Closing twice fails; after a close the view can be executed again.
    if (!v->executed) return ERROR_FUNCTION_FAILED;
    v->executed = false;
    v->result.clear();
    v->next = 0;
    return ERROR_SUCCESS;
}

UINT MsiRecordSetInteger(MSIHANDLE record, UINT field, int value) {
    if (auto f = sim::detail::enter("MsiRecordSetInteger")) return static_cast<UINT>(*f);
    Record* r = sim::msi::record(record);
    if (!r) return ERROR_INVALID_HANDLE;
    // Field 0 may be set as well, but only fields up to the record's current size, which for a
    // fetched record is the number of selected columns.
    if (field >= r->fields.size()) return ERROR_INVALID_PARAMETER;
    if (value == static_cast<int>(MSI_NULL_INTEGER)) {
        r->fields[field].clear();
        r->integers.erase(field);
    } else {
        r->fields[field] = decimal(value);
        r->integers[field] = value;
    }
    return ERROR_SUCCESS;
}

}  // namespace win
