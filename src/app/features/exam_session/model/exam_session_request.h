#pragma once

// The exam list builds the request that opens a session, so the record lives with it; the
// session carries it unchanged through every event and repository call.
#include "features/exam_list/model/exam_session_request.h"
