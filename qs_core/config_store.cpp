/*
 * Reads and writes two key-value tables, one for text settings and one for byte values. The flag
 * and text accessors add no storage of their own: they convert to and from bytes and go through
 * value and setValue, so they share one set of names.
 */
#include "qs_core/config_store.h"

#include "qs_core/sql_statement.h"

namespace norvale::qs_core {

std::optional<std::string> ConfigStore::get(const std::string& key)
{
    SqlStatement select(m_storage, "SELECT value FROM config WHERE key = ?1");
    select.with(key);
    return select.step() ? std::optional<std::string>(select.text(0)) : std::nullopt;
}

// Setting a key again replaces its row's value, so a key never gains a second row. The conflict
// clause relies on the key column being unique.
void ConfigStore::set(const std::string& key, const std::string& value)
{
    SqlStatement upsert(m_storage, "INSERT INTO config (key, value) VALUES (?1, ?2) "
                                   "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    upsert.with(key, value).run();
}

std::optional<Blob> ConfigStore::value(const std::string& name)
{
    SqlStatement select(m_storage, "SELECT value FROM core_values WHERE name = ?1");
    select.with(name);
    return select.step() ? std::optional<Blob>(select.blob(0)) : std::nullopt;
}

void ConfigStore::setValue(const std::string& name, const Blob& value)
{
    SqlStatement upsert(m_storage, "INSERT INTO core_values (name, value) VALUES (?1, ?2) "
                                   "ON CONFLICT (name) DO UPDATE SET value = excluded.value");
    upsert.with(name, value).run();
}

std::optional<bool> ConfigStore::flag(const std::string& name)
{
    const auto stored = value(name);
    // A value that is not exactly one byte counts as unset instead of being read as true or false.
    if (!stored || stored->size() != 1) {
        return std::nullopt;
    }
    return stored->front() != 0;
}

void ConfigStore::setFlag(const std::string& name, bool on)
{
    setValue(name, Blob{static_cast<std::uint8_t>(on ? 1 : 0)});
}

std::optional<std::string> ConfigStore::textValue(const std::string& name)
{
    const auto stored = value(name);
    // A stored value of zero bytes gives an empty string, which callers can tell apart from a name
    // that was never set.
    return stored ? std::optional<std::string>(std::string(stored->begin(), stored->end())) : std::nullopt;
}

void ConfigStore::setTextValue(const std::string& name, const std::string& text)
{
    // The bytes are stored as they are, with no length or terminator: "abc" takes three bytes.
    setValue(name, Blob(text.begin(), text.end()));
}

} // namespace norvale::qs_core
