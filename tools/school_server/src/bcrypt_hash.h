#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace school_server {

inline constexpr int kBcryptCost = 10;

// bcrypt ($2b$, cost 10) of password with a fresh random salt.
std::string bcryptHash(std::string_view password);

// Same, with the 16 salt bytes given: reproducible output for generated data.
std::string bcryptHashWithSalt(std::string_view password, const std::array<unsigned char, 16>& salt);

bool bcryptVerify(std::string_view password, std::string_view hash);

// Hashes every password with random salts, spread over the machine's cores.
std::vector<std::string> bcryptHashAll(const std::vector<std::string>& passwords);

}  // namespace school_server
