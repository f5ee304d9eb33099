// Where the launcher keeps its files: the data folder (settings, session, logs; also the default game folder)
// and the per-user folders of the earlier layout, which the settings, the session store and the recently played
// servers still read. Nothing here creates a folder: each user creates what it needs on its first write.
#pragma once

#include <filesystem>
#include <optional>

namespace qm::config {

// The data folder ".quillmarsh" of the user's roaming application data, from the environment read anew on
// every call: $APPDATA/.quillmarsh, else $USERPROFILE/AppData/Roaming/.quillmarsh, else (off Windows)
// $HOME/.quillmarsh, else the relative ".quillmarsh". A variable that is set counts even when empty. Never fails;
// safe on any thread.
std::filesystem::path default_root_dir();

// The two legacy folders of organisation "QuillMarsh", application "QuillMarsh Launcher".
struct ProjectDirs {
    // Roaming application data / "QuillMarsh" / "QuillMarsh Launcher" / "config": may hold a legacy config.toml.
    std::filesystem::path config_dir;
    // Local application data / "QuillMarsh" / "QuillMarsh Launcher" / "data": a legacy session.json,
    // recent_servers.json, the avatar cache; its "game" subfolder is the legacy game folder.
    std::filesystem::path data_dir;
    bool operator==(const ProjectDirs&) const = default;
};

// The legacy folders; nothing when either per-user application folder cannot be resolved.
std::optional<ProjectDirs> project_dirs();

// The folders of one run as one record: the process entry finds them once and hands them down to the
// application and its stores, so that a test moves them by handing a record of its own and nothing below the
// entry looks at the environment for them.
struct DataFolders {
    std::filesystem::path root;                // the data folder
    std::optional<ProjectDirs> legacy;         // the earlier layout's folders, when they can be resolved
    std::optional<std::filesystem::path> home;  // the user's home folder, when known ("~" of a game folder)

    // `default_root_dir`, `project_dirs` and the home folder as the environment gives them now.
    static DataFolders from_environment();
    // Everything inside `root`: the data folder itself, the legacy folders as "legacy/config" and
    // "legacy/data", and "home"; for tests.
    static DataFolders inside(const std::filesystem::path& root);
    bool operator==(const DataFolders&) const = default;
};

}  // namespace qm::config
