namespace player {}
