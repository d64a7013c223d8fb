#pragma once

#include "base/json_read.h"

#include <QString>

#include <map>
#include <vector>

namespace sim {

// What the central API keeps of the users' joins and phone contacts
// (its area state: sim.state<MyPhoneJoins>()).
//   "GET_QVSERVER_KEYS"    the keys of a PBX of this simulator (PbxServers), 404 for another host
//   "UPDATE_SIP_JOINS"     replaces the user's joins with the reported object
//   "GET_MYSIP_JOINS"      the user's joins: an object of host name to join record
//   "REQUEST_TO_JOIN"      recorded; the host joins the user's list as "WAITING_APPROVAL";
//                          answered with requestToJoinStatus and requestToJoinBody
//   "GET_CONTACTPHONELIST" the user's phone contacts, a list
//   "UPSERT_CONTACTPHONE"  adds a contact, or replaces the one of the same number
// Joins and contacts are kept by the user name of the request's session.
class MyPhoneJoins final {
public:
    std::map<QString, Json> joins;                 // user name to {host: record}
    std::map<QString, std::vector<Json>> contacts; // user name to contact records
    std::vector<Json> joinRequests;                // the "data" of every "REQUEST_TO_JOIN"
    std::vector<Json> reports;                     // the "data" of every "UPDATE_SIP_JOINS"
    // The answer to a "REQUEST_TO_JOIN" that names a host.
    int requestToJoinStatus = 200;
    Json requestToJoinBody = Json::object({{"success", true}});
    // When set, "GET_QVSERVER_KEYS" answers with this status and an empty body.
    int keysStatus = 200;
};

} // namespace sim
