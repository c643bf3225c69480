// Keeps a unit library valid while its folder has no source yet.
