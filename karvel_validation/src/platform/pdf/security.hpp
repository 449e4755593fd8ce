// The standard security handler (revisions 2 to 6): the file key from a user password and
// the decryption of strings and streams.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "karvel/platform/pdf/document.hpp"
#include "platform/pdf/arena.hpp"
#include "platform/pdf/stream_decode.hpp"

namespace karvel::pdf::internal {

class SecurityHandler {
public:
    ~SecurityHandler();
    SecurityHandler(const SecurityHandler&) = delete;
    SecurityHandler& operator=(const SecurityHandler&) = delete;

    // The handler of `encrypt` when it is the standard handler and `password` opens it as the
    // user password; nothing otherwise (unknown handler, wrong password, malformed entries).
    static std::unique_ptr<SecurityHandler> open(const PdfDictionary& encrypt,
                                                 std::string_view first_id,
                                                 std::string_view password,
                                                 const Resolver& resolve);

    const DecryptionState& state() const noexcept { return state_; }
    CryptMethod string_method() const noexcept { return state_.string_method; }
    CryptMethod stream_method() const noexcept { return state_.stream_method; }
    CryptMethod embedded_file_method() const noexcept { return embedded_file_method_; }
    // The method of a named crypt filter (/Identity gives None); nothing for an unknown name.
    std::optional<CryptMethod> named_method(std::string_view name) const noexcept;

    // Decrypts the data of object `id` into the arena.
    std::string_view decrypt(std::string_view data, PdfObjectRef id, CryptMethod method,
                             Arena& arena) const;

private:
    struct Crypto;
    SecurityHandler();

    std::string object_key(PdfObjectRef id, CryptMethod method) const;

    DecryptionState state_;
    CryptMethod embedded_file_method_ = CryptMethod::None;
    std::string file_key_;
    // Crypt filters of a version 4 or 5 dictionary, by name.
    struct NamedFilter {
        std::string name;
        CryptMethod method;
    };
    std::vector<NamedFilter> named_filters_;
    std::unique_ptr<Crypto> crypto_;
};

}  // namespace karvel::pdf::internal
