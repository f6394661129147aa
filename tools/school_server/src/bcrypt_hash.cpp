/*
 * Hashes and checks passwords through the reentrant calls of libcrypt. A new hash takes two steps:
 * a setting string with method, cost and salt is generated, then crypt_rn combines it with the
 * password. Verification needs only the second step, because a finished hash carries its own
 * setting. The batch function runs the random-salt hash on several threads that share an index
 * counter and a failure slot.
 */
#include "bcrypt_hash.h"

#include <crypt.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

namespace school_server {

namespace {

std::string hashWithSetting(std::string_view password, const char* setting) {
    // crypt_data is 32 KB: too large for the stacks of worker threads.
    auto data = std::make_unique<crypt_data>();
    const std::string phrase(password);
    const char* out = crypt_rn(phrase.c_str(), setting, data.get(), sizeof(crypt_data));
    // Failure can show as null or as a string starting with a star; neither may be returned as a
    // hash.
    if (out == nullptr || out[0] == '*') throw std::runtime_error("bcrypt hashing failed");
    return out;
}

std::string makeSetting(const unsigned char* salt, int saltSize) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // A null salt makes the library draw random bytes itself, which is how bcryptHash gets a fresh
    // salt on each call.
    if (crypt_gensalt_rn("$2b$", kBcryptCost, reinterpret_cast<const char*>(salt), saltSize, setting,
                         sizeof setting) == nullptr)
        throw std::runtime_error("bcrypt salt generation failed");
    return setting;
}

}  // namespace

std::string bcryptHash(std::string_view password) {
    return hashWithSetting(password, makeSetting(nullptr, 0).c_str());
}

std::string bcryptHashWithSalt(std::string_view password, const std::array<unsigned char, 16>& salt) {
    return hashWithSetting(password, makeSetting(salt.data(), static_cast<int>(salt.size())).c_str());
}

bool bcryptVerify(std::string_view password, std::string_view hash) {
    auto data = std::make_unique<crypt_data>();
    const std::string phrase(password);
    const std::string setting(hash);
    // The whole stored hash serves as the setting: crypt reads method, cost and salt from its
    // front, so the right password reproduces the same string.
    const char* out = crypt_rn(phrase.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
    return out != nullptr && out[0] != '*' && setting == out;
}

std::vector<std::string> bcryptHashAll(const std::vector<std::string>& passwords) {
    std::vector<std::string> hashes(passwords.size());
    std::atomic<size_t> next{0};
    // hardware_concurrency may report 0 and the list may be empty; one worker is started even
    // then, and with an empty list it ends at once.
    const unsigned workers =
        std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), passwords.size()));
    std::vector<std::thread> threads;
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            // Each index is handed out once, so no two workers write the same slot and the results
            // keep the order of the input.
            for (size_t i = next++; i < passwords.size(); i = next++) {
                try {
                    hashes[i] = bcryptHash(passwords[i]);
                } catch (...) {
                    // An exception leaving a thread would end the process. Only the first failing
                    // worker stores its exception, and it is read after all joins.
                    if (!failed.exchange(true)) failure = std::current_exception();
                    return;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
    return hashes;
}

}  // namespace school_server
