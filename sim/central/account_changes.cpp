/*
 * Merges an editor's flat map of changes into a nested account record, in place. Each flat key is
 * routed to its spot in the record by putText, while childObject makes sure that the object around
 * that spot exists. Values that are not strings are skipped, so a malformed field leaves the
 * stored one as it was.
 */
#include "sim/central/account_changes.h"

namespace sim {

namespace {

// The text under key when the changes carry one there.
const std::string *changedText(const Json &changes, const char *key)
{
    auto it = changes.find(key);
    return it != changes.end() && it->is_string() ? it->get_ptr<const std::string *>() : nullptr;
}

// An empty string counts as a change and clears the field. Only a missing or non-string value
// leaves target alone.
void putText(const Json &changes, const char *key, Json &target, const char *field)
{
    if (const std::string *text = changedText(changes, key))
        target[field] = *text;
}

// Indexing creates a missing key as null, and null or any other non-object is then replaced by an
// empty object. The returned reference points into parent, so writes through it change the
// account.
Json &childObject(Json &parent, const char *key)
{
    Json &child = parent[key];
    if (!child.is_object())
        child = Json::object();
    return child;
}

} // namespace

void applyAccountChanges(Json &account, const Json &changes)
{
    if (!account.is_object() || !changes.is_object())
        return;
    Json &profile = childObject(account, "profile");
    Json &name = childObject(profile, "name");
    putText(changes, "firstName", name, "firstName");
    putText(changes, "lastName", name, "lastName");
    // Rebuilt from the stored parts after both were updated, so changing one keeps the other: "Ada
    // Sample" with lastName "Byron" becomes "Ada Byron".
    if (changes.contains("firstName") || changes.contains("lastName"))
        name["fullName"] = name.value("firstName", std::string()) + ' ' + name.value("lastName", std::string());
    putText(changes, "address", childObject(profile, "address"), "address");
    if (changedText(changes, "email")) {
        Json &email = childObject(profile, "email");
        // Must run before the new address is written, or the two would always be equal. Saving the
        // same address again keeps its verified flag.
        if (email.value("address", std::string()) != *changedText(changes, "email"))
            email["verified"] = false;
        putText(changes, "email", email, "address");
    }
    putText(changes, "phone_number", childObject(profile, "phone"), "number");

    Json &company = childObject(profile, "company");
    putText(changes, "company_name", company, "name");
    putText(changes, "company_job_title", company, "job_title");
    putText(changes, "company_address", childObject(company, "address"), "address");
    putText(changes, "company_address2", childObject(company, "address"), "address2");
    putText(changes, "company_email", childObject(company, "email"), "address");
    putText(changes, "company_phone", childObject(company, "phone"), "number");

    // These keys have the same name in the changes and in the account. A handle missing from the
    // account gets an object even when nothing changes.
    for (const char *handle : {"paypal", "zelle", "venmo", "applepay", "googlepay"})
        putText(changes, handle, childObject(account, handle), "username");
    for (const char *picture : {"photo", "wallpaper"}) {
        auto it = changes.find(picture);
        if (it != changes.end() && it->is_object())
            putText(*it, "url", childObject(profile, picture), "url");
    }
    auto card = changes.find("credit_card");
    if (card != changes.end() && card->is_object()) {
        Json &stored = childObject(account, "credit_card");
        // Merged field by field, so card fields that were not sent keep their stored values.
        for (const auto &[key, value] : card->items())
            if (value.is_string())
                stored[key] = value;
    }
}

} // namespace sim
