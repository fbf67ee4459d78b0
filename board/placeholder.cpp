// Placeholder until the board link lands.
