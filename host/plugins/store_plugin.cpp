/*
 * Serves store operations one at a time on the plug-in's single-thread pool. call posts each
 * request there, and run checks the store name and dispatches on the operation. A store is read
 * from its file on first use and then kept in stores_. Every change goes through change_and_save,
 * which edits the cached copy, writes the whole store to disk, and restores the previous contents
 * if the write throws StoreError.
 */
#include "plugins/store_plugin.h"

#include "core/utf8.h"
#include "platform/atomic_file.h"

#include <boost/asio/post.hpp>

#include <fstream>
#include <sstream>

namespace nodara::host {
namespace {

// Saves a change; when the save fails, memory goes back to what is on disk.
template <class Edit, class Save>
void change_and_save(Json& data, Edit edit, Save save) {
  // A full copy is taken before the edit, so a failed save can put the cached store back as it
  // was.
  Json previous = data;
  edit(data);
  try {
    save();
  } catch (const StoreError&) {
    data = std::move(previous);
    throw;
  }
}

}  // namespace

bool is_valid_store_name(std::string_view name) {
  // The 255 limit counts bytes, not characters.
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  if (!is_valid_utf8(name)) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

void StorePlugin::call(const std::string& operation, const Json& args, Reply reply) {
  // The job captures this. The destructor joins serial_, so queued jobs still run while the
  // members exist.
  boost::asio::post(serial_, [this, operation, args, reply] {
    try {
      reply(true, run(operation, args));
    } catch (const ArgumentError& error) {
      reply(false, error.message);
    } catch (const StoreError& error) {
      reply(false, error.message);
    }
  });
}

Json StorePlugin::run(const std::string& operation, const Json& json) {
  PluginArgs args("store", operation, json);
  const std::string store = args.string("store");
  if (!is_valid_store_name(store))
    throw ArgumentError{"invalid store name '" + utf8_lossy(store) + "': a store name is a plain file name"};

  if (operation == "reload") {
    // Drops the cached copy and rereads the file, so an unreadable file is reported here as a
    // StoreError.
    stores_.erase(store);
    open(store);
    return nullptr;
  }
  Json& data = open(store);
  const auto saver = [&] { save(store); };
  // load and get_store only check that the store opens, and answer true.
  if (operation == "load" || operation == "get_store") return true;
  if (operation == "get") {
    auto it = data.find(args.string("key"));
    return it == data.end() ? Json(nullptr) : *it;
  }
  if (operation == "has") return data.contains(args.string("key"));
  if (operation == "set") {
    const std::string key = args.string("key");
    const Json* value = args.find("value");
    // A missing value is stored as null. Since find treats a null value as absent, both cases end
    // up the same.
    change_and_save(data, [&](Json& d) { d[key] = value ? *value : Json(nullptr); }, saver);
    return nullptr;
  }
  if (operation == "delete") {
    const std::string key = args.string("key");
    // Deleting a key that is not there answers false and does not write the file.
    if (!data.contains(key)) return false;
    change_and_save(data, [&](Json& d) { d.erase(key); }, saver);
    return true;
  }
  if (operation == "clear" || operation == "reset") {
    change_and_save(data, [](Json& d) { d = Json::object(); }, saver);
    return nullptr;
  }
  if (operation == "save") {
    save(store);
    return nullptr;
  }
  if (operation == "keys" || operation == "values" || operation == "entries") {
    Json out = Json::array();
    for (const auto& [key, value] : data.items()) {
      if (operation == "keys") out.push_back(key);
      else if (operation == "values") out.push_back(value);
      else out.push_back(Json::array({key, value}));
    }
    return out;
  }
  // length counts the top-level keys.
  if (operation == "length") return data.size();
  throw ArgumentError{"unknown operation store." + operation};
}

Json& StorePlugin::open(const std::string& store) {
  auto it = stores_.find(store);
  if (it != stores_.end()) return it->second;
  // If read_file throws, nothing is cached, and the next operation on this store tries the file
  // again.
  return stores_.emplace(store, read_file(store)).first->second;
}

Json StorePlugin::read_file(const std::string& store) const {
  const auto path = folder_ / store;
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened counts as a new, empty store. The file is only created at the
  // first save.
  if (!in) return Json::object();  // a new store
  std::stringstream content;
  content << in.rdbuf();
  // A file we cannot read is left untouched: overwriting it would lose the user's data.
  Json data = Json::parse(content.str(), nullptr, false);
  if (data.is_discarded() || !data.is_object())
    throw StoreError{"store '" + store + "' cannot be read: " + path.string() + " is not a JSON object"};
  return data;
}

void StorePlugin::save(const std::string& store) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) throw StoreError{"cannot save store '" + store + "': cannot create " + folder_.string() + ": " + ec.message()};
  // Writes compact JSON. Invalid UTF-8 in strings is replaced rather than making the dump throw.
  const std::string text = stores_.at(store).dump(-1, ' ', false, Json::error_handler_t::replace);
  if (auto error = write_file_atomically(folder_ / store, text))
    throw StoreError{"cannot save store '" + store + "': " + *error};
}

}  // namespace nodara::host
