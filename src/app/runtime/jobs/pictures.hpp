// The jobs of the pictures from the back end: the player's head, downloaded again only when it changed, and the
// pictures of the catalogue and the news. Each picture is decoded in its job, off the GUI thread, so that the
// GUI thread only files the handle; bytes that are no picture count as a failed download.
//
// How they run:
//   - the head check is one back-end call on the pool for blocking work (see jobs/backend.hpp for its client
//     and its answer when the client or the job fails);
//   - the content pictures of one effect are a stream on threads of its own, at most
//     fx::kPictureDownloadsAtOnce at a time on one client, each answer sent as its download ends; a built-in
//     picture needs no request.
#pragma once

#include "app/core/effects.hpp"
#include "app/runtime/jobs/context.hpp"
#include "ui/task.hpp"

namespace qm::app::jobs {

ui::Task run(const fx::CheckPlayerHead& e, const Context& context);
ui::Task run(const fx::LoadContentImages& e, const Context& context);

}  // namespace qm::app::jobs
