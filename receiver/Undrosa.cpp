// Placeholder until the receiver lands.
