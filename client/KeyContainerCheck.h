#pragma once

// Makes sure the current user's default key container of the base
// cryptographic provider exists and holds a signature and a key-exchange key
// pair, creating what is missing. True when both pairs are there afterwards;
// the client does not depend on the outcome.
bool checkUserKeyContainer();
