/*
 * Keeps the download list in memory as packed strings and rewrites the whole history file after a
 * change. A loader thread streams the file through a SAX reader into packed items, reverses them
 * so that the oldest comes first, numbers them and publishes them under the mutex. Calls that use
 * the items first wait for that moment, then take the same mutex, so that a change and its save
 * are one step to other threads. A file that does not read is renamed aside; if that is
 * impossible, saving stays off and changes live in memory only.
 */
#include "history/history_list.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <functional>
#include <system_error>
#include <utility>

#include "history/history_store.hpp"
#include "platform/clock.hpp"
#include "platform/durable_file.hpp"
#include "platform/path_text.hpp"

namespace velmo::history {
namespace {

using Json = nlohmann::ordered_json;

// The order matters: an index here is also ListReader's slot in fields_ and the position in the
// `texts` arrays of item_of and written_form_locked. A name moved here must be moved in all of
// them.
constexpr std::array<std::string_view, 5> kFieldNames = {"file", "size", "time", "folder", "path"};
constexpr std::string_view kExtras = "extras";
constexpr std::size_t kReadBuffer = 1 << 20;

// A packed item: how its path is kept, then its texts (file, size, time, folder, the
// path unless it is the folder and file joined, the extras' names), each after its
// length in 7-bit groups, lowest first.
enum PathForm : char { path_kept = 0, path_slash = 1, path_backslash = 2 };

// Seven bits of the length go into each byte, and the top bit says that another byte follows. A
// length of 300 gives 0xAC (its low bits 0x2C with the top bit set), then 0x02; an empty text is
// the single byte 0.
void put_text(std::string& packed, std::string_view text) {
  std::size_t length = text.size();
  do {
    const auto low = static_cast<char>(length & 0x7F);
    length >>= 7;
    packed += static_cast<char>(low | (length != 0 ? 0x80 : 0));
  } while (length != 0);
  packed.append(text);
}

// The reverse of put_text: `at` must stand on the first length byte of a text that pack wrote, and
// is left just behind that text. The view points into `packed`, so it must not outlive it.
std::string_view take_text(std::string_view packed, std::size_t& at) {
  std::size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(packed[at++]);
    length |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  const std::string_view text = packed.substr(at, length);
  at += length;
  return text;
}

// The size test comes first because it makes the index of the separator valid and keeps folder and
// file from overlapping. Folder "/v", file "a.mp4" and path "/v/a.mp4" pass with 2 + 1 + 5 = 8
// characters; a folder of "/" with path "/a.mp4" does not (6 against 7), so that path is stored in
// full.
bool joins(const std::string& path, const std::string& folder, char separator, const std::string& file) {
  return path.size() == folder.size() + 1 + file.size() && path.starts_with(folder) &&
         path[folder.size()] == separator && path.ends_with(file);
}

// Most of the saving comes from leaving out a path that unpack can rebuild from folder and file.
// The names of the extras go last without a count, so nothing may be packed after them.
std::string pack(const HistoryItem& item) {
  PathForm form = path_kept;
  if (joins(item.path, item.folder, '/', item.file))
    form = path_slash;
  else if (joins(item.path, item.folder, '\\', item.file))
    form = path_backslash;
  std::string packed(1, form);
  for (const auto* text : {&item.file, &item.size, &item.time, &item.folder}) put_text(packed, *text);
  if (form == path_kept) put_text(packed, item.path);
  for (const auto& name : item.extras) put_text(packed, name);
  // Items stay in memory for the whole run, so the spare room left by the appends is given back.
  packed.shrink_to_fit();
  return packed;
}

// Must read in exactly the order pack writes. The extras are whatever follows the fixed texts, up
// to the end of the string.
HistoryItem unpack(std::string_view packed) {
  HistoryItem item;
  const auto form = static_cast<PathForm>(packed[0]);
  std::size_t at = 1;
  for (auto* text : {&item.file, &item.size, &item.time, &item.folder}) *text = take_text(packed, at);
  if (form == path_kept)
    item.path = take_text(packed, at);
  else
    item.path = item.folder + (form == path_slash ? '/' : '\\') + item.file;
  while (at < packed.size()) item.extras.emplace_back(take_text(packed, at));
  return item;
}

// The file name is the first text after the form byte, so a search can test an item without
// unpacking the rest of it.
std::string_view file_of(std::string_view packed) {
  std::size_t at = 1;
  return take_text(packed, at);
}

// Reads the stored list straight into packed items, without a document of the whole
// file: only the five texts and the extras' names of each record are kept. Members of
// other names are passed over, whatever they hold.
class ListReader final : public nlohmann::json_sax<Json> {
 public:
  explicit ListReader(std::function<void(std::string&&)> out) : out_(std::move(out)) {}

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return false; }
  // A string is taken as one of the five texts or as a name inside extras. Anywhere else, such as
  // directly in the list or as the value of "extras" itself, false stops the parse and the whole
  // file counts as broken.
  bool string(string_t& text) override {
    if (skipping_ > 0 || (depth_ == 2 && field_ == Field::other)) return true;
    if (depth_ == 2 && field_ == Field::text) {
      fields_[slot_] = std::move(text);
      return true;
    }
    if (depth_ == 3) {
      extras_.push_back(std::move(text));
      return true;
    }
    return false;
  }
  // When a name comes twice in a record the last one wins: a text is overwritten, and the extras
  // are emptied here before their new array is read.
  bool key(string_t& name) override {
    if (skipping_ > 0) return true;
    field_ = Field::other;
    if (name == kExtras) {
      field_ = Field::extras;
      extras_.clear();
      return true;
    }
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
      if (name == kFieldNames[i]) {
        field_ = Field::text;
        slot_ = i;
      }
    }
    return true;
  }
  // Inside a member that is passed over, containers are only counted, so that their ends can be
  // matched. Otherwise an object may stand only directly in the list.
  bool start_object(std::size_t) override {
    if (skipping_ > 0 || (depth_ == 2 && field_ == Field::other)) return ++skipping_, true;
    if (depth_ != 1) return false;
    depth_ = 2;
    // The strings were moved from by the record before; clearing them makes a text that this
    // record lacks come out empty.
    for (auto& text : fields_) text.clear();
    extras_.clear();
    return true;
  }
  // Items are handed on one by one, before the rest of the file is known to be good, so the
  // receiver must be ready to drop them all.
  bool end_object() override {
    if (skipping_ > 0) return --skipping_, true;
    HistoryItem item{std::move(fields_[0]), std::move(fields_[1]), std::move(fields_[2]),
                     std::move(fields_[3]), std::move(fields_[4]), std::move(extras_)};
    out_(pack(item));
    depth_ = 1;
    return true;
  }
  // Two arrays are entered: the list itself (depth 0 to 1) and a record's extras (2 to 3). An
  // array anywhere else outside a passed-over member refuses the file.
  bool start_array(std::size_t) override {
    if (skipping_ > 0 || (depth_ == 2 && field_ == Field::other)) return ++skipping_, true;
    if (depth_ == 0 || (depth_ == 2 && field_ == Field::extras)) return ++depth_, true;
    return false;
  }
  bool end_array() override {
    if (skipping_ > 0) return --skipping_, true;
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Field { text, extras, other };

  // Numbers, booleans and nulls are accepted only where the value is passed over. "size": 5
  // therefore makes the file broken, while the same value under an unknown name does no harm.
  bool scalar() const { return skipping_ > 0 || (depth_ == 2 && field_ == Field::other); }

  std::function<void(std::string&&)> out_;
  int depth_ = 0;  // 1 in the list, 2 in a record, 3 in its extras
  // How many containers are open inside a passed-over member; depth_ and field_ stand still until
  // it is 0 again.
  int skipping_ = 0;
  Field field_ = Field::other;
  std::size_t slot_ = 0;
  std::array<std::string, 5> fields_;
  std::vector<std::string> extras_;
};

// Decides what load does with the file: missing and read leave it in place and allow saves, broken
// has it renamed aside, not_a_file leaves it alone and forbids saves.
enum class Reading { missing, not_a_file, broken, read };

Reading read_list(const std::filesystem::path& file, const std::function<void(std::string&&)>& out) {
  std::error_code error;
  // Does not follow links, so a link is not a regular file here. A status that cannot be read ends
  // up as not_a_file too, and then nothing is renamed or written.
  const auto status = std::filesystem::symlink_status(file, error);
  if (status.type() == std::filesystem::file_type::not_found) return Reading::missing;
  if (status.type() != std::filesystem::file_type::regular) return Reading::not_a_file;
  // Declared before the stream so that it outlives it, and handed over before open, since
  // libstdc++ ignores a buffer set on an open file.
  std::vector<char> buffer(kReadBuffer);
  std::ifstream in;
  in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  in.open(file, std::ios::binary);
  if (!in) return Reading::broken;
  char start[3] = {};
  in.read(start, sizeof start);
  // The JSON parser would skip a byte-order mark without a word, so it has to be looked for here.
  if (in.gcount() == 3 && std::string_view(start, 3) == "\xEF\xBB\xBF") return Reading::broken;
  // A file of fewer than three bytes, such as "[]", has set the end and fail flags by now; seekg
  // and the parser need them cleared.
  in.clear();
  in.seekg(0);
  ListReader reader(out);
  // The parser takes a NUL for the end of the text; only the file's real end is one.
  if (!Json::sax_parse(in, &reader) || in.bad() || !in.eof()) return Reading::broken;
  return Reading::read;
}

// "<name>.broken-YYYYMMDD-HHMMSS", with "-2", "-3"… when that name is taken.
std::filesystem::path aside_name(const std::filesystem::path& file) {
  const std::tm local = platform::local_time(std::time(nullptr));
  char stamp[32];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = platform::path_to_utf8(file.filename()) + ".broken-" + std::string(stamp, length);
  std::filesystem::path candidate = file.parent_path() / platform::path_from_utf8(base);
  std::error_code error;
  // The status of the name itself is asked for, so a link that leads nowhere also counts as taken.
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate, error)); ++n)
    candidate = file.parent_path() / platform::path_from_utf8(base + "-" + std::to_string(n));
  return candidate;
}

// Runs the same routine that saving uses and throws its text away. written_form_locked ignores
// that routine's result, so an item let in without this check could leave a field with no value
// and spoil the file.
bool is_utf8_item(const HistoryItem& item) {
  std::string scratch;
  for (const auto* text : {&item.file, &item.size, &item.time, &item.folder, &item.path})
    if (!append_written_string(scratch, *text)) return false;
  for (const auto& name : item.extras)
    if (!append_written_string(scratch, name)) return false;
  return true;
}

// Only A to Z are folded: "mp4" finds "Trip.MP4", but other letters must match byte for byte. The
// search must not be empty, a case that page handles by itself.
bool holds_folded(std::string_view text, std::string_view search) {
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const auto found = std::search(text.begin(), text.end(), search.begin(), search.end(),
                                 [&](char a, char b) { return fold(a) == fold(b); });
  return found != text.end();
}

// More lenient than ListReader: a text that is missing or not a string becomes empty, and extras
// that are not strings are dropped.
HistoryItem item_of(const Json& record) {
  HistoryItem item;
  std::string* texts[] = {&item.file, &item.size, &item.time, &item.folder, &item.path};
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    const auto found = record.find(std::string(kFieldNames[i]));
    if (found != record.end() && found->is_string()) *texts[i] = found->get<std::string>();
  }
  const auto extras = record.find(std::string(kExtras));
  if (extras != record.end() && extras->is_array())
    for (const auto& name : *extras)
      if (name.is_string()) item.extras.push_back(name.get<std::string>());
  return item;
}

}  // namespace

HistoryList::HistoryList(std::filesystem::path file) : file_(std::move(file)) {
  try {
    loader_ = std::thread([this] { load(); });
  } catch (const std::system_error&) {
    // Without a thread the file is read right here; loaded_ must be set in either case, or
    // wait_loaded would never return.
    load();
  }
}

HistoryList::~HistoryList() {
  // The loader uses this object's members, and destroying a std::thread that is still joinable
  // ends the program.
  if (loader_.joinable()) loader_.join();
}

void HistoryList::load() {
  std::vector<Kept> items;
  // Starts as broken so that an exception during the read leaves it that way.
  Reading reading = Reading::broken;
  try {
    reading = read_list(file_, [&items](std::string&& packed) { items.push_back(Kept{0, std::move(packed)}); });
  } catch (const std::exception&) {
    // Memory exhaustion: the file is kept aside like one that does not read.
  }
  std::string kept_aside;
  bool writable = reading != Reading::not_a_file;
  if (reading == Reading::broken) {
    // Drops the records that were read before the fault and frees their memory, which a plain
    // clear would keep.
    std::vector<Kept>().swap(items);
    std::error_code error;
    const std::filesystem::path aside = aside_name(file_);
    std::filesystem::rename(file_, aside, error);
    // If the broken file could not be moved away, saving stays off for the run, since a save would
    // replace it.
    writable = !error;
    if (writable) kept_aside = platform::path_to_utf8(aside);
  }
  // The file holds the newest first; the list keeps the oldest first, so that adding is cheap.
  std::reverse(items.begin(), items.end());
  items.shrink_to_fit();
  std::uint64_t id = 1;
  // Ids rise with the position, which remove's binary search relies on. With three records the
  // newest gets 3 and the next item added gets 4.
  for (Kept& kept : items) kept.id = id++;
  {
    // Everything is published under one lock, so whoever sees loaded_ set also sees the items and
    // the flags that go with them.
    std::lock_guard lock(mutex_);
    items_ = std::move(items);
    next_id_ = id;
    writable_ = writable;
    kept_aside_ = std::move(kept_aside);
    loaded_ = true;
  }
  loaded_signal_.notify_all();
}

// Gives the lock up again on return. Callers may take it anew because loaded_ never goes back to
// false.
void HistoryList::wait_loaded() {
  std::unique_lock lock(mutex_);
  loaded_signal_.wait(lock, [this] { return loaded_; });
}

// Spells out by hand the layout that format_history gives such a list: one space of indentation
// per level, newest first, "extras" left out when there are none. A change to one layout must be
// made in the other. The caller holds the mutex.
std::string HistoryList::written_form_locked() const {
  if (items_.empty()) return "[]";
  // Room for every item's texts, a joined path spelled out again, the names and the
  // indentation, so that a long list's text is not copied as it grows; pages never
  // written are never resident.
  std::size_t room = 2;
  for (const Kept& kept : items_) room += 2 * kept.packed.size() + 128;
  std::string out;
  out.reserve(room);
  out += '[';
  for (auto kept = items_.rbegin(); kept != items_.rend(); ++kept) {
    const HistoryItem item = unpack(kept->packed);
    out += kept == items_.rbegin() ? "\n {" : ",\n {";
    const std::string* texts[] = {&item.file, &item.size, &item.time, &item.folder, &item.path};
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
      out.append(i == 0 ? "\n  \"" : ",\n  \"").append(kFieldNames[i]).append("\": ");
      append_written_string(out, *texts[i]);
    }
    if (!item.extras.empty()) {
      out.append(",\n  \"extras\": [");
      for (std::size_t i = 0; i < item.extras.size(); ++i) {
        out.append(i == 0 ? "\n   " : ",\n   ");
        append_written_string(out, item.extras[i]);
      }
      out.append("\n  ]");
    }
    out += "\n }";
  }
  out += "\n]";
  return out;
}

// Needs the mutex held. A list that may not be written counts as a failed save, and save_failed_
// stays set even when a later save succeeds.
bool HistoryList::save_locked() {
  bool saved = false;
  if (writable_) {
    try {
      saved = platform::replace_file_durably(file_, written_form_locked());
    } catch (const std::exception&) {
      // Memory exhaustion while writing the text: the old file stays, as for every failed save.
    }
  }
  if (!saved) save_failed_ = true;
  return saved;
}

HistoryPage HistoryList::page(std::size_t offset, std::size_t count, std::string_view search) {
  wait_loaded();
  std::lock_guard lock(mutex_);
  HistoryPage page;
  page.total = items_.size();
  if (search.empty()) {
    page.matching = items_.size();
    for (std::size_t i = offset; i < items_.size() && page.items.size() < count; ++i) {
      // Counts from the back, where the newest are: of 10 items, offset 2 and count 3 give the
      // indexes 7, 6 and 5.
      const Kept& kept = items_[items_.size() - 1 - i];
      page.items.push_back(ListedItem{kept.id, unpack(kept.packed)});
    }
    return page;
  }
  // Goes on after the page is full, because `matching` must count every hit. The offset counts
  // hits too, not items of the list.
  for (auto kept = items_.rbegin(); kept != items_.rend(); ++kept) {
    if (!holds_folded(file_of(kept->packed), search)) continue;
    if (page.matching >= offset && page.items.size() < count)
      page.items.push_back(ListedItem{kept->id, unpack(kept->packed)});
    ++page.matching;
  }
  return page;
}

std::size_t HistoryList::size() {
  wait_loaded();
  std::lock_guard lock(mutex_);
  return items_.size();
}

AddedItem HistoryList::add(const HistoryItem& item) {
  wait_loaded();
  if (!is_utf8_item(item)) return AddedItem{};
  std::lock_guard lock(mutex_);
  try {
    const std::uint64_t id = next_id_locked();
    items_.push_back(Kept{id, pack(item)});
    // An id with saved false means that the item is in the list but not in the file; a later save
    // that succeeds writes it too.
    return AddedItem{id, save_locked()};
  } catch (const std::exception&) {
    // Memory exhaustion: the job that finished must not hear of it; the list stays as it was.
    return AddedItem{};
  }
}

// True says that the item left the list, even when the save failed; that failure shows only
// through save_failed and first_failed_save.
bool HistoryList::remove(std::uint64_t id) {
  wait_loaded();
  std::lock_guard lock(mutex_);
  const auto found = std::lower_bound(items_.begin(), items_.end(), id,
                                      [](const Kept& kept, std::uint64_t value) { return kept.id < value; });
  if (found == items_.end() || found->id != id) return false;
  items_.erase(found);
  save_locked();
  return true;
}

bool HistoryList::clear() {
  wait_loaded();
  std::lock_guard lock(mutex_);
  std::vector<Kept>().swap(items_);
  return save_locked();
}

// The list changes even when the file cannot be written, and a value that is no array empties it.
// Records get new ids, so ids handed out before find nothing any more. The next add, remove or
// clear writes the file from the items alone, and members or entries that only the file held are
// then gone.
bool HistoryList::replace(const Json& value) {
  wait_loaded();
  std::lock_guard lock(mutex_);
  std::vector<Kept> items;
  if (value.is_array()) {
    // Backwards, because `value` has the newest first and items_ the oldest.
    for (auto record = value.rbegin(); record != value.rend(); ++record) {
      if (!record->is_object()) continue;
      const HistoryItem item = item_of(*record);
      if (is_utf8_item(item)) items.push_back(Kept{next_id_locked(), pack(item)});
    }
  }
  items_ = std::move(items);
  const bool saved = writable_ && write_stored_json(file_, value);
  if (!saved) save_failed_ = true;
  return saved;
}

Json HistoryList::stored_value() {
  wait_loaded();
  // Held during the read so that it cannot overlap a save made through this object.
  std::lock_guard lock(mutex_);
  return read_stored_json(file_).value_or(Json::array());
}

std::string HistoryList::take_kept_aside() {
  wait_loaded();
  std::lock_guard lock(mutex_);
  return std::exchange(kept_aside_, std::string());
}

// Does not wait for the loader: saves happen only after loading, so until then false is the right
// answer. Test and mark share one lock, so only one thread is told.
bool HistoryList::first_failed_save() {
  std::lock_guard lock(mutex_);
  if (!save_failed_ || failure_told_) return false;
  failure_told_ = true;
  return true;
}

bool HistoryList::save_failed() {
  std::lock_guard lock(mutex_);
  return save_failed_;
}

std::string HistoryList::written_form() {
  wait_loaded();
  std::lock_guard lock(mutex_);
  return written_form_locked();
}

}  // namespace velmo::history
