#pragma once
// What the service keeps of a workspace, project or collection sent by a client: the shared
// fields, each checked for type and size. Ids are made by clients; fields that are the
// service's to decide (owner, role, member count, sharing, share code) and device-only
// fields are dropped.
#include <cstdint>
#include <optional>
#include <string>

#include "http/message.hpp"

namespace nodara::svc {

// A client-made id: 1 to 200 characters, no control characters. Throws 400 naming the field.
std::string checkedId(const json& body, const std::string& key);
std::string checkedIdText(const std::string& id, const std::string& field);

// `order` as sent: absent, or an integer (400 otherwise).
std::optional<std::int64_t> optOrder(const json& body);

// The stored fields of a workspace. `partial`: only what the body carries; null clears a field.
// Answers the fields to set (null values mean "remove").
json workspaceFields(const json& body);
json projectFields(const json& body);
// The whole collection record without its id, workspace and tombstone marks; 400 when malformed
// or larger than the limit.
json collectionRecord(const json& body);
inline constexpr std::size_t kMaxCollectionBytes = 512 * 1024;

// Applies fields from workspaceFields/projectFields to a stored object (null removes the key).
void applyFields(json& stored, const json& fields);

// Adds members to a stored JSON object's text without parsing it again: `extra` is a run of
// "\"key\":value" pairs joined by commas.
std::string spliceObject(const std::string& storedObject, const std::string& extra);
std::string jsonText(const std::string& s);  // a JSON string literal

}  // namespace nodara::svc
