/*
 * Reads the tables of a Jet database through libmdb and leaves the file unchanged. open() checks
 * the path, opens the handle and loads the catalogue, which userTables() and read() then walk.
 * read() first takes the column definitions and then decodes each row by them, from the raw bytes
 * where it can and through libmdb's text forms for texts, numerics and replication ids. An
 * unsupported column type, an overlong text or an unreadable row ends the read with an error
 * instead of a partial table.
 */
#include "storage/jet/jet_file.h"

#include <mdbtools.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace morvantis::jet {

namespace {

// Texts and memos are converted into buffers of this size; a value that
// fills one may have been cut, and is refused rather than copied short.
constexpr std::size_t kTextBuffer = 1 << 20;
// Keeps the low 13 bits, 0 to 8191, of the row start that mdb_find_row gives; higher bits are not
// part of the position.
constexpr int kOffsetMask = 0x1fff;

// Strings that libmdb hands out are allocated by GLib and have to go back through g_free, not
// delete.
struct GFree {
  void operator()(char* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree>;

// Frees the definition on each way out of read(), which has many early returns. The columns read()
// points to belong to it, so it must outlive them.
struct TableDef {
  MdbTableDef* t = nullptr;
  ~TableDef() {
    if (t) mdb_free_tabledef(t);
  }
};

// A code not listed becomes Other, which read() refuses along with Ole, so an unfamiliar type
// stops the copy instead of yielding empty values.
JetType typeOf(int code) {
  switch (code) {
    case MDB_BOOL:
      return JetType::Boolean;
    case MDB_BYTE:
      return JetType::Byte;
    case MDB_INT:
      return JetType::Integer;
    case MDB_LONGINT:
      return JetType::Long;
    case MDB_MONEY:
      return JetType::Currency;
    case MDB_FLOAT:
      return JetType::Single;
    case MDB_DOUBLE:
      return JetType::Double;
    case MDB_DATETIME:
      return JetType::DateTime;
    case MDB_BINARY:
      return JetType::Binary;
    case MDB_TEXT:
      return JetType::Text;
    case MDB_OLE:
      return JetType::Ole;
    case MDB_MEMO:
      return JetType::Memo;
    case MDB_REPID:
      return JetType::ReplicationId;
    case MDB_NUMERIC:
      return JetType::Numeric;
    default:
      return JetType::Other;
  }
}

// Little-endian fields of the page, read without alignment.
std::uint64_t littleEndian(const unsigned char* p, int n) {
  std::uint64_t v = 0;
  // Starts at the highest byte: for 34 12 (hex) and n = 2, v becomes 0x12 and then 0x1234. Beyond
  // 8 bytes the upper ones are shifted out.
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// Owns the libmdb handle. It may be empty, since open() creates it before mdb_open is tried and a
// failed open leaves nothing to close.
struct JetFile::Handle {
  MdbHandle* mdb = nullptr;
  ~Handle() {
    if (mdb) mdb_close(mdb);
  }
};

JetFile::JetFile(std::string path, std::unique_ptr<Handle> h)
    : path_(std::move(path)), h_(std::move(h)) {}

// Defined here, where Handle is complete, as its unique_ptr requires.
JetFile::~JetFile() = default;

Result<std::unique_ptr<JetFile>> JetFile::open(const std::string& path) {
  // c_str() ends at the first NUL, so without this test a different, shorter path would be opened.
  if (path.find('\0') != std::string::npos) return Error::in(path, "is no valid file name");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return Error::in(path, errno == ENOENT ? "does not exist"
                                           : std::string("cannot be read: ") + strerror(errno));
  // stat follows symbolic links, so a link to an ordinary file passes, while directories and
  // devices are refused before libmdb sees them.
  if (!S_ISREG(st.st_mode)) return Error::in(path, "is not an ordinary file");
  auto h = std::make_unique<Handle>();
  // Without MDB_WRITABLE libmdb opens the file read-only: the original
  // of a station is never changed.
  h->mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
  if (!h->mdb) return Error::in(path, "is not a Jet database file (libmdb cannot open it)");
  // Holds for the whole handle and has to be set before texts are converted; read() measures them
  // against the same constant.
  mdb_set_bind_size(h->mdb, kTextBuffer);
  if (!mdb_read_catalog(h->mdb, MDB_TABLE))
    return Error::in(path, "is damaged: its catalogue of tables cannot be read");
  return std::unique_ptr<JetFile>(new JetFile(path, std::move(h)));
}

Result<std::vector<std::string>> JetFile::userTables() const {
  std::vector<std::string> names;
  MdbHandle* mdb = h_->mdb;
  for (unsigned i = 0; i < mdb->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    // The same filter as in read(), so a name listed here is one that read() finds.
    if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
      names.emplace_back(entry->object_name);
  }
  return names;
}

Result<JetTable> JetFile::read(const std::string& name) const {
  MdbHandle* mdb = h_->mdb;
  MdbCatalogEntry* entry = nullptr;
  std::string found;
  for (unsigned i = 0; i < mdb->num_catalog; ++i) {
    auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    if (e->object_type != MDB_TABLE || !mdb_is_user_table(e)) continue;
    found += (found.empty() ? "" : ", ") + std::string(e->object_name);
    // Upper and lower case are the same for ASCII letters. The loop goes on after a match, because
    // `found` collects the names for the error message.
    if (g_ascii_strcasecmp(e->object_name, name.c_str()) == 0) entry = e;
  }
  if (!entry)
    return Error::in(
        path_, "has no table " + name +
                   (found.empty() ? " (it holds no tables)" : " (tables found: " + found + ")"));
  const std::string where = "table " + std::string(entry->object_name);
  TableDef def;
  def.t = mdb_read_table(entry);
  if (!def.t || !mdb_read_columns(def.t))
    return Error::in(path_, "is damaged: the columns of " + where + " cannot be read");
  MdbTableDef* t = def.t;

  JetTable table;
  table.name = entry->object_name;
  // Filled in step with table.columns, so that one column number indexes both.
  std::vector<MdbColumn*> cols;
  for (unsigned c = 0; c < t->num_cols; ++c) {
    auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, c));
    cols.push_back(col);
    JetColumn jc;
    jc.name = col->name;
    jc.code = col->col_type;
    jc.type = typeOf(col->col_type);
    // libmdb keeps a Numeric's precision in col_scale and its scale in
    // col_prec (as its own schema printer reads them).
    jc.precision = col->col_scale;
    jc.scale = col->col_prec;
    // Decided from the definition, so a table with such a column is refused even when it has no
    // rows.
    if (jc.type == JetType::Ole || jc.type == JetType::Other)
      return Error::in(
          path_, where + ", column " + jc.name + ": its type (Jet code " + std::to_string(jc.code) +
                     (jc.type == JetType::Ole ? ", OLE Object" : "") + ") is not copied");
    table.columns.push_back(std::move(jc));
  }

  // One entry per column, filled anew by mdb_crack_row for each row.
  std::vector<MdbField> fields(t->num_cols);
  mdb_rewind_table(t);
  while (mdb_fetch_row(t)) {
    const std::string at = where + ", row " + std::to_string(table.rows.size() + 1);
    // The row libmdb just read, taken apart again for the raw bytes that
    // its text forms would round.
    int start = 0;
    size_t size = 0;
    // mdb_fetch_row has already moved cur_row past the row it delivered, hence the - 1.
    if (mdb_find_row(mdb, static_cast<int>(t->cur_row) - 1, &start, &size) != 0 ||
        mdb_crack_row(t, start & kOffsetMask, size, fields.data()) < 0)
      return Error::in(path_, "is damaged: " + at + " cannot be read");
    // A null field is skipped below and keeps its default-constructed JetValue.
    std::vector<JetValue> row(t->num_cols);
    for (unsigned f = 0; f < t->num_cols; ++f) {
      const MdbField& field = fields[f];
      // The number comes from the row's data and indexes three vectors below, so its range is
      // tested first. Values are placed by it and not by f, as fields need not arrive in column
      // order.
      if (field.colnum < 0 || static_cast<unsigned>(field.colnum) >= t->num_cols)
        return Error::in(path_, "is damaged: " + at + " names a column it does not have");
      MdbColumn* col = cols[static_cast<std::size_t>(field.colnum)];
      const JetColumn& jc = table.columns[static_cast<std::size_t>(field.colnum)];
      JetValue& v = row[static_cast<std::size_t>(field.colnum)];
      // Has to come before the null test, which would skip the row's false values.
      if (jc.type == JetType::Boolean) {  // the null bit is its value
        v = !field.is_null;
        continue;
      }
      if (field.is_null) continue;
      const auto* p = mdb->pg_buf + field.start;
      // Tests the field's own length as well as the end of the page: a 4-byte value starting at
      // MDB_PGSIZE - 2 would run 2 bytes past it and is refused.
      auto need = [&](int n) { return field.siz >= n && field.start + n <= MDB_PGSIZE; };
      // Gives the raw bits without a sign. For 16 and 17 bytes the number itself is of no use, and
      // those callers drop it and keep the length check.
      auto fixed = [&](int n) -> Result<std::uint64_t> {
        if (!need(n))
          return Error::in(path_, "is damaged: " + at + ", column " + jc.name + " is too short");
        return littleEndian(p, n);
      };
      switch (jc.type) {
        case JetType::Byte:
          v = static_cast<std::int64_t>(MORVANTIS_TRY(fixed(1)));
          break;
        case JetType::Integer:
          // The step through int16_t restores the sign: the bytes FF FF are 65535 as raw bits and
          // -1 after it. Long does the same with 32 bits.
          v = static_cast<std::int64_t>(static_cast<std::int16_t>(MORVANTIS_TRY(fixed(2))));
          break;
        case JetType::Long:
          v = static_cast<std::int64_t>(static_cast<std::int32_t>(MORVANTIS_TRY(fixed(4))));
          break;
        case JetType::Currency:
          // Kept as the stored integer, which Jet scales by 10000 (1.5 is 15000), so no
          // floating-point step can round it.
          v = Currency{static_cast<std::int64_t>(MORVANTIS_TRY(fixed(8)))};
          break;
        case JetType::Single: {
          const auto bits = static_cast<std::uint32_t>(MORVANTIS_TRY(fixed(4)));
          float x;
          // Copies the bit pattern, 0x3F800000 becoming 1.0; a cast would convert the integer's
          // value instead.
          std::memcpy(&x, &bits, sizeof x);
          v = x;
          break;
        }
        case JetType::Double:
        case JetType::DateTime: {
          const std::uint64_t bits = MORVANTIS_TRY(fixed(8));
          double x;
          std::memcpy(&x, &bits, sizeof x);
          // Both types are stored as a double. A date counts days with the time of day as the
          // fraction, and DateTime keeps it apart from a plain number.
          if (jc.type == JetType::Double)
            v = x;
          else
            v = DateTime{x};
          break;
        }
        case JetType::ReplicationId:
          // Called for its length check, since mdb_uuid_to_string reads the page itself and is
          // given no size.
          MORVANTIS_TRY(fixed(16));
          v = Guid{GText(mdb_uuid_to_string(mdb->pg_buf, field.start)).get()};
          break;
        case JetType::Numeric:
          MORVANTIS_TRY(fixed(17));
          v = Decimal{
              GText(mdb_numeric_to_string(mdb, field.start, col->col_scale, col->col_prec)).get()};
          break;
        case JetType::Binary:
          // A negative size must be caught here, as the cast to size_t below would make it huge.
          // The explicit length keeps zero bytes inside the value.
          if (field.siz < 0 || field.start + field.siz > MDB_PGSIZE)
            return Error::in(path_, "is damaged: " + at + ", column " + jc.name + " is too long");
          v = Bytes{
              std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(field.siz))};
          break;
        case JetType::Text:
        case JetType::Memo: {
          GText text(mdb_col_to_string(mdb, mdb->pg_buf, field.start, col->col_type, field.siz));
          const std::size_t n = text ? std::strlen(text.get()) : 0;
          // The margin of 4, the longest UTF-8 character, also catches a text cut just short of
          // the buffer's end: 1048571 bytes pass, 1048572 are refused.
          if (n + 4 >= kTextBuffer)
            return Error::in(path_, at + ", column " + jc.name + ": longer than " +
                                        std::to_string(kTextBuffer / 1024) + " KiB, not copied");
          v = std::string(text ? text.get() : "", n);
          break;
        }
        // Boolean was handled before the switch, and Ole and Other were refused with the columns.
        default:
          break;
      }
    }
    table.rows.push_back(std::move(row));
  }
  // libmdb passes over a row it cannot take apart; such a row would be lost.
  if (table.rows.size() != t->num_rows)
    return Error::in(path_, "is damaged: " + where + " holds " + std::to_string(t->num_rows) +
                                " rows, of which " + std::to_string(table.rows.size()) +
                                " can be read");
  return table;
}

}  // namespace morvantis::jet
