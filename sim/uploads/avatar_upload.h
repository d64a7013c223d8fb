#pragma once

#include "sim/uploads/multipart_form.h"

#include <vector>

namespace sim {

// The account pictures sent to the upload server's "/api/uploadmyavatar"
// (Simulator::state<AvatarUploads>()). An upload whose "sessionId" is a
// session of the central API and whose "username" is that session's user
// becomes the picture "/images/<username>.png"; any other is answered 401.
struct AvatarUploads {
    struct Upload {
        QByteArray contentType; // of the request
        std::vector<FormPart> parts;
        int status = 0; // what the server answered
    };
    std::vector<Upload> uploads;
};

} // namespace sim
