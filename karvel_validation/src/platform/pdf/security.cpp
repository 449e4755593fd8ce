// RC4 is only reachable through the legacy provider in the EVP interface; its low-level
// functions need no provider and keep this code free of process-wide provider state.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "platform/pdf/security.hpp"

#include <openssl/evp.h>
#include <openssl/rc4.h>

#include <algorithm>
#include <cstring>

namespace karvel::pdf::internal {
namespace {

// The 32 bytes appended to a user password shorter than 32 bytes. For revision 2 they are also the
// plaintext that is RC4-encrypted to check /U, and for revisions 3 and 4 they are the first input
// hashed for that check.
constexpr unsigned char PASSWORD_PADDING[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// The view aliases the static array, so it stays valid for the whole run. It lets the table be
// passed to digest and rc4_string alongside other string_views.
std::string_view padding_view() {
    return {reinterpret_cast<const char*>(PASSWORD_PADDING), sizeof PASSWORD_PADDING};
}

// Reinterprets the view's characters as bytes for OpenSSL calls without copying, so the pointer is
// only usable while the viewed storage lives.
const unsigned char* bytes_of(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

// One handler's OpenSSL objects: the algorithms fetched by open, plus a single digest context and
// a single cipher context. digest and aes_cbc reinitialise those contexts on every call, so each
// call must finish before the next starts.
struct SecurityHandler::Crypto {
    EVP_MD* md5 = nullptr;
    EVP_MD* sha256 = nullptr;
    EVP_MD* sha384 = nullptr;
    EVP_MD* sha512 = nullptr;
    EVP_CIPHER* aes128 = nullptr;
    EVP_CIPHER* aes256 = nullptr;
    EVP_MD_CTX* md = nullptr;
    EVP_CIPHER_CTX* cipher = nullptr;

    // OpenSSL's free functions accept null, so this also releases the partial set left when open
    // fails before ready().
    ~Crypto() {
        EVP_MD_free(md5);
        EVP_MD_free(sha256);
        EVP_MD_free(sha384);
        EVP_MD_free(sha512);
        EVP_CIPHER_free(aes128);
        EVP_CIPHER_free(aes256);
        EVP_MD_CTX_free(md);
        EVP_CIPHER_CTX_free(cipher);
    }

    // True only when every algorithm was fetched and both contexts were allocated. open returns
    // nothing otherwise, which lets the other members use them without null checks.
    bool ready() const {
        return md5 && sha256 && sha384 && sha512 && aes128 && aes256 && md && cipher;
    }

    // The digest of the concatenated parts; empty on failure.
    std::string digest(EVP_MD* type, std::initializer_list<std::string_view> parts) {
        // Re-initialising the shared context on every call drops any state left behind by an
        // earlier failed digest.
        if (EVP_DigestInit_ex(md, type, nullptr) != 1) return {};
        for (std::string_view part : parts) {
            if (EVP_DigestUpdate(md, part.data(), part.size()) != 1) return {};
        }
        // EVP_MAX_MD_SIZE holds the largest digest used here (SHA-512, 64 bytes). `size` gives the
        // real length, e.g. 16 for MD5, and callers check that length to detect failure.
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(md, out, &size) != 1) return {};
        return std::string(reinterpret_cast<const char*>(out), size);
    }

    // AES in CBC mode without padding; `data` is a whole number of blocks. False on failure.
    bool aes_cbc(EVP_CIPHER* type, bool encrypt, std::string_view key, const unsigned char* iv,
                 std::string_view data, unsigned char* out) {
        // The key must have the cipher's length (16 bytes for AES-128, 32 for AES-256). `iv` is
        // read as one 16-byte block.
        if (EVP_CipherInit_ex(cipher, type, nullptr, bytes_of(key), iv, encrypt ? 1 : 0) != 1)
            return false;
        // With padding off, the output length equals the input length. EVP_CipherFinal_ex then
        // fails if the input was not whole blocks, so a ragged input makes this return false.
        EVP_CIPHER_CTX_set_padding(cipher, 0);
        // EVP lengths are int: process in bounded pieces. Without padding every whole block
        // comes out at once.
        std::size_t done = 0;
        while (done < data.size()) {
            // 2^30 is below INT_MAX and a multiple of 16, so every piece is whole blocks. Example:
            // 3 GiB of data goes through in three 1 GiB pieces.
            const std::size_t piece = std::min<std::size_t>(data.size() - done, 1 << 30);
            int written = 0;
            // Because every piece is whole blocks and padding is off, a short `written` can only
            // mean failure.
            if (EVP_CipherUpdate(cipher, out + done, &written, bytes_of(data) + done,
                                 static_cast<int>(piece)) != 1 ||
                static_cast<std::size_t>(written) != piece)
                return false;
            done += piece;
        }
        int final_written = 0;
        // With padding off, this writes nothing when all input was whole blocks, so
        // `final_written` is not added to the output.
        return EVP_CipherFinal_ex(cipher, out + done, &final_written) == 1;
    }
};

namespace {

// The RC4 state carries across pieces, so the chunked calls give the same keystream as one call
// would. `out` must have room for data.size() bytes.
void rc4(std::string_view key, std::string_view data, unsigned char* out) {
    RC4_KEY state;
    // Every key passed here is at most 16 bytes: a file key for revisions 2 to 4, an object key,
    // or a round key of the same size as the file key.
    RC4_set_key(&state, static_cast<int>(key.size()), bytes_of(key));
    std::size_t done = 0;
    while (done < data.size()) {
        const std::size_t piece = std::min<std::size_t>(data.size() - done, std::size_t{1} << 30);
        RC4(&state, piece, bytes_of(data) + done, out + done);
        done += piece;
    }
}

// Returns a string the same length as `data`. open uses it to check passwords against /U.
std::string rc4_string(std::string_view key, std::string_view data) {
    std::string out(data.size(), '\0');
    rc4(key, data, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// Maps a crypt filter's /CFM name to a method. Any other name gives nothing, and open then rejects
// the whole dictionary.
std::optional<CryptMethod> method_of_cfm(std::string_view cfm) {
    if (cfm == "None") return CryptMethod::None;
    if (cfm == "V2") return CryptMethod::Rc4;
    if (cfm == "AESV2") return CryptMethod::Aes128;
    if (cfm == "AESV3") return CryptMethod::Aes256;
    return std::nullopt;
}

}  // namespace

// Defined here, where Crypto is complete, so that unique_ptr<Crypto> can be destroyed. The
// constructor is private, so only open creates handlers.
SecurityHandler::SecurityHandler() = default;
SecurityHandler::~SecurityHandler() = default;

// /Identity is checked before the /CF filters, so a filter with that name cannot change its
// meaning. The search is linear and returns the first filter with a matching name.
std::optional<CryptMethod> SecurityHandler::named_method(std::string_view name) const noexcept {
    if (name == "Identity") return CryptMethod::None;
    for (const NamedFilter& filter : named_filters_) {
        if (filter.name == name) return filter.method;
    }
    return std::nullopt;
}

// Validates /Encrypt, fetches the crypto objects, chooses the string, stream and embedded-file
// methods, then derives the file key and verifies it against /U. Each failure returns null, and
// the partly built handler is freed with it.
std::unique_ptr<SecurityHandler> SecurityHandler::open(const PdfDictionary& encrypt,
                                                       std::string_view first_id,
                                                       std::string_view password,
                                                       const Resolver& resolve) {
    // Entries may be indirect, so every read goes through `resolve`. This yields null when the key
    // is absent or the reference chain breaks.
    const auto get = [&](std::string_view key) -> const PdfObject* {
        const PdfObject* value = encrypt.get(key);
        return value == nullptr ? nullptr : resolve(*value);
    };
    const auto integer = [&](std::string_view key) -> std::optional<std::int64_t> {
        const PdfObject* value = get(key);
        if (value == nullptr) return std::nullopt;
        return value->as_integer();
    };
    const auto string = [&](std::string_view key) -> std::optional<std::string_view> {
        const PdfObject* value = get(key);
        if (value == nullptr) return std::nullopt;
        return value->as_string();
    };

    const PdfObject* filter = get("Filter");
    if (filter == nullptr || filter->as_name() != std::optional<std::string_view>("Standard"))
        return nullptr;
    // A missing /V becomes 0, which the version check below rejects.
    const auto version = integer("V").value_or(0);
    const auto revision = integer("R");
    const auto permissions = integer("P");
    const auto owner = string("O");
    const auto user = string("U");
    if (!revision || !permissions || !owner || !user) return nullptr;
    if (*revision < 2 || *revision > 6) return nullptr;
    // Only versions 1, 2, 4 and 5 are accepted; 3 and anything else give nothing.
    if (version != 1 && version != 2 && version != 4 && version != 5) return nullptr;

    // Uses plain new because the constructor is private and std::make_unique cannot call it.
    std::unique_ptr<SecurityHandler> handler(new SecurityHandler());
    handler->crypto_ = std::make_unique<Crypto>();
    Crypto& crypto = *handler->crypto_;
    // A null library context selects OpenSSL's default one. A failed fetch leaves the member null,
    // and ready() catches that.
    crypto.md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    crypto.sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    crypto.sha384 = EVP_MD_fetch(nullptr, "SHA384", nullptr);
    crypto.sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
    crypto.aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    crypto.aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    crypto.md = EVP_MD_CTX_new();
    crypto.cipher = EVP_CIPHER_CTX_new();
    if (!crypto.ready()) return nullptr;

    DecryptionState& state = handler->state_;
    state.version = static_cast<int>(version);
    state.revision = static_cast<int>(*revision);
    state.permissions = *permissions;
    // /EncryptMetadata is taken only when it is a boolean. Any other value keeps DecryptionState's
    // default.
    if (const PdfObject* value = get("EncryptMetadata"); value != nullptr && value->is_boolean())
        state.encrypt_metadata = value->boolean_value();

    // Methods: version 4 and 5 name crypt filters; earlier versions use RC4 throughout.
    if (version >= 4) {
        // A /CF value that is not a dictionary is ignored, as is a filter that is not a
        // dictionary. A filter without /CFM counts as None. One unknown /CFM rejects the document.
        if (const PdfObject* filters = get("CF"); filters != nullptr) {
            if (const PdfDictionary* dictionary = filters->as_dictionary()) {
                for (const PdfDictionaryEntry& entry : *dictionary) {
                    const PdfObject* definition = resolve(entry.value());
                    if (definition == nullptr || !definition->is_dictionary()) continue;
                    const PdfObject* cfm = definition->dictionary_value().get("CFM");
                    if (cfm != nullptr) cfm = resolve(*cfm);
                    std::optional<CryptMethod> method = CryptMethod::None;
                    if (cfm != nullptr && cfm->is_name()) method = method_of_cfm(cfm->name_bytes());
                    if (!method) return nullptr;  // an unknown method cannot be decrypted
                    handler->named_filters_.push_back({std::string(entry.key()), *method});
                }
            }
        }
        const auto method_of = [&](std::string_view key) -> std::optional<CryptMethod> {
            const PdfObject* value = get(key);
            // An absent or non-name /StrF or /StmF means Identity. A name not defined in /CF gives
            // nothing, and open fails.
            if (value == nullptr || !value->is_name()) return CryptMethod::None;  // Identity
            return handler->named_method(value->name_bytes());
        };
        const auto strings = method_of("StrF");
        const auto streams = method_of("StmF");
        if (!strings || !streams) return nullptr;
        state.string_method = *strings;
        state.stream_method = *streams;
        // When /EFF is absent, embedded files use the stream method.
        const PdfObject* eff = get("EFF");
        if (eff != nullptr && eff->is_name()) {
            const auto files = handler->named_method(eff->name_bytes());
            if (!files) return nullptr;
            handler->embedded_file_method_ = *files;
        } else {
            handler->embedded_file_method_ = state.stream_method;
        }
    } else {
        state.string_method = CryptMethod::Rc4;
        state.stream_method = CryptMethod::Rc4;
        handler->embedded_file_method_ = CryptMethod::Rc4;
    }

    if (*revision <= 4) {
        // The key defaults to 5 bytes (40 bits), the only length revision 2 uses.
        std::size_t key_length = 5;
        if (*revision >= 3) {
            const auto length = integer("Length");
            // /Length is in bits: 40 to 128, in steps of 8. For example, 128 gives 16 bytes. An
            // invalid or missing /Length falls back to 16 bytes for version 4. For earlier
            // versions, a present but invalid /Length is rejected and a missing one keeps 5 bytes.
            if (length && *length >= 40 && *length <= 128 && *length % 8 == 0) {
                key_length = static_cast<std::size_t>(*length / 8);
            } else if (version >= 4) {
                key_length = 16;
            } else if (length) {
                return nullptr;
            }
        }
        // /O and /U must hold at least 32 bytes; only the first 32 are used.
        if (owner->size() < 32 || user->size() < 32) return nullptr;
        // The file key from the padded password (the standard's algorithm 2).
        std::string padded(password.substr(0, 32));
        // The password is cut to 32 bytes and filled up from the padding. A 5-byte password takes
        // the first 27 padding bytes; an empty password is the padding alone.
        padded.append(padding_view().substr(0, 32 - padded.size()));
        // /P is stored as int64. The cast keeps its low 32 bits, which are hashed little-endian.
        // Example: P = -4 gives the bytes FC FF FF FF.
        const auto p = static_cast<std::uint32_t>(*permissions);
        const char p_bytes[4] = {static_cast<char>(p & 0xFF), static_cast<char>((p >> 8) & 0xFF),
                                 static_cast<char>((p >> 16) & 0xFF),
                                 static_cast<char>((p >> 24) & 0xFF)};
        // Four 0xFF bytes join the hash only from revision 4 on, and only when metadata is left
        // unencrypted.
        const std::string_view no_metadata =
            (*revision >= 4 && !state.encrypt_metadata) ? std::string_view("\xFF\xFF\xFF\xFF", 4)
                                                        : std::string_view();
        std::string hash = crypto.digest(crypto.md5, {padded, owner->substr(0, 32),
                                                      std::string_view(p_bytes, 4), first_id,
                                                      no_metadata});
        // An MD5 digest is 16 bytes; any other size means `digest` failed and returned an empty
        // string.
        if (hash.size() != 16) return nullptr;
        if (*revision >= 3) {
            // From revision 3 on, the first key_length bytes are rehashed 50 times, each pass
            // hashing the previous result.
            for (int i = 0; i < 50; ++i) {
                hash = crypto.digest(crypto.md5, {std::string_view(hash).substr(0, key_length)});
                if (hash.size() != 16) return nullptr;
            }
        }
        std::string key = hash.substr(0, key_length);
        // Check the key against /U (algorithms 4 and 5).
        bool matches = false;
        if (*revision == 2) {
            // For revision 2, RC4 of the padding under the key must reproduce the first 32 bytes
            // of /U exactly.
            matches = rc4_string(key, padding_view()) == user->substr(0, 32);
        } else {
            // For revisions 3 and 4, MD5 of the padding and the first ID goes through 20 RC4
            // passes. Each pass uses the key XORed with the round number, so round 0 uses the key
            // unchanged. Only the first 16 bytes of /U are compared.
            std::string check = crypto.digest(crypto.md5, {padding_view(), first_id});
            if (check.size() != 16) return nullptr;
            for (int i = 0; i < 20; ++i) {
                std::string round_key = key;
                for (char& c : round_key) c = static_cast<char>(c ^ i);
                check = rc4_string(round_key, check);
            }
            matches = check == user->substr(0, 16);
        }
        if (!matches) return nullptr;
        // The key is stored only after it has matched /U.
        handler->file_key_ = std::move(key);
    } else {
        const auto user_key = string("UE");
        // /U holds a 32-byte hash, an 8-byte validation salt and an 8-byte key salt. /UE holds the
        // file key in encrypted form.
        if (user->size() < 48 || !user_key || user_key->size() < 32) return nullptr;
        // The password is cut to 127 bytes before hashing.
        const std::string_view pw = password.substr(0, 127);
        const std::string_view validation_salt = user->substr(32, 8);
        const std::string_view key_salt = user->substr(40, 8);
        // The revision 6 hash (the standard's algorithm 2.B); revision 5 uses SHA-256 alone.
        const auto hash = [&](std::string_view salt) -> std::string {
            std::string k = crypto.digest(crypto.sha256, {pw, salt});
            // This also returns when SHA-256 failed. The result is then shorter than 32 bytes, and
            // the caller rejects it.
            if (*revision == 5 || k.size() != 32) return k;
            std::string block;
            std::string e;
            for (int round = 1;; ++round) {
                block.clear();
                // The block is 64 copies of password plus k. Since 64 is a multiple of 16, its
                // length is always whole AES blocks, as aes_cbc requires.
                for (int i = 0; i < 64; ++i) {
                    block.append(pw);
                    block.append(k);
                }
                e.assign(block.size(), '\0');
                // Encrypts with the first 16 bytes of k as the AES-128 key and the next 16 as the
                // IV. k is 32, 48 or 64 bytes long, so both slices exist.
                if (!crypto.aes_cbc(crypto.aes128, true, std::string_view(k).substr(0, 16),
                                    bytes_of(k) + 16, block,
                                    reinterpret_cast<unsigned char*>(e.data())))
                    return {};
                // 256 leaves remainder 1 when divided by 3, so the byte sum mod 3 equals the 16
                // bytes read as one number mod 3. A remainder of 0 picks SHA-256, 1 picks SHA-384
                // and 2 picks SHA-512.
                unsigned sum = 0;
                for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[i]);
                EVP_MD* next = sum % 3 == 0 ? crypto.sha256 : sum % 3 == 1 ? crypto.sha384
                                                                            : crypto.sha512;
                k = crypto.digest(next, {e});
                if (k.size() < 32) return {};
                // The loop ends once 64 or more rounds have run and the last byte of e is at most
                // round - 32. At round 64 the limit is 32. The limit reaches 255 at round 287, so
                // the loop always ends by then.
                if (round >= 64 && static_cast<unsigned char>(e.back()) <=
                                       static_cast<unsigned>(round - 32))
                    break;
            }
            return k.substr(0, 32);
        };
        const std::string check = hash(validation_salt);
        // The hash made with the validation salt must equal the first 32 bytes of /U; otherwise
        // the password is wrong.
        if (check.size() < 32 || std::string_view(check).substr(0, 32) != user->substr(0, 32))
            return nullptr;
        // The key-salt hash is the AES-256 key that opens /UE.
        const std::string intermediate = hash(key_salt);
        if (intermediate.size() < 32) return nullptr;
        std::string key(32, '\0');
        // The first 32 bytes of /UE are two whole blocks, decrypted with AES-256-CBC using an
        // all-zero IV and no padding.
        const unsigned char zero_iv[16] = {};
        if (!crypto.aes_cbc(crypto.aes256, false, std::string_view(intermediate).substr(0, 32),
                            zero_iv, user_key->substr(0, 32),
                            reinterpret_cast<unsigned char*>(key.data())))
            return nullptr;
        handler->file_key_ = std::move(key);
    }
    // Records the real key size: 5 to 16 bytes for revisions 2 to 4, and 32 for revisions 5 and 6.
    state.key_length = handler->file_key_.size();
    return handler;
}

// AES-256 uses the file key itself. Other methods hash the file key, then the low three bytes of
// the object number and the low two of the generation, both little-endian, plus four fixed bytes
// for AES-128 only.
std::string SecurityHandler::object_key(PdfObjectRef id, CryptMethod method) const {
    if (method == CryptMethod::Aes256) return file_key_;
    const char suffix[9] = {static_cast<char>(id.number & 0xFF),
                            static_cast<char>((id.number >> 8) & 0xFF),
                            static_cast<char>((id.number >> 16) & 0xFF),
                            static_cast<char>(id.generation & 0xFF),
                            static_cast<char>((id.generation >> 8) & 0xFF),
                            's', 'A', 'l', 'T'};
    const std::size_t suffix_size = method == CryptMethod::Aes128 ? 9 : 5;
    const std::string hash =
        crypto_->digest(crypto_->md5, {file_key_, std::string_view(suffix, suffix_size)});
    // The object key is the key length plus 5 bytes, capped at 16. For example, a 5-byte file key
    // gives 10 bytes and a 16-byte key gives 16.
    return hash.substr(0, std::min<std::size_t>(file_key_.size() + 5, 16));
}

std::string_view SecurityHandler::decrypt(std::string_view data, PdfObjectRef id,
                                          CryptMethod method, Arena& arena) const {
    // Returns the input view itself, with no arena allocation, when there is nothing to decrypt.
    if (method == CryptMethod::None || data.empty()) return data;
    const std::string key = object_key(id, method);
    if (method == CryptMethod::Rc4) {
        // The output has the input's length and lives in the arena, so the returned view lasts as
        // long as the arena.
        char* out = arena.allocate_bytes(data.size());
        rc4(key, data, reinterpret_cast<unsigned char*>(out));
        return {out, data.size()};
    }
    // AES: a 16-byte initialisation vector, whole blocks, then PKCS#7 padding.
    if (data.size() < 32) return {};
    // Skips the 16-byte IV and keeps only whole blocks. Example: 56 bytes leave a 32-byte body
    // (bytes 16 to 47), and the last 8 are ignored.
    const std::string_view body = data.substr(16, (data.size() - 16) / 16 * 16);
    char* out = arena.allocate_bytes(body.size());
    EVP_CIPHER* type = method == CryptMethod::Aes128 ? crypto_->aes128 : crypto_->aes256;
    // The key must be exactly 16 or 32 bytes for the chosen AES variant. A failed check or
    // decryption gives an empty view.
    if (key.size() != (method == CryptMethod::Aes128 ? 16u : 32u) ||
        !crypto_->aes_cbc(type, false, key, bytes_of(data), body,
                          reinterpret_cast<unsigned char*>(out)))
        return {};
    std::size_t size = body.size();
    // Padding is removed only when the last byte is 1 to 16 and every byte it covers has that
    // value; otherwise the whole body is kept. Example: a body ending 03 03 03 loses 3 bytes.
    const auto pad = static_cast<unsigned char>(out[size - 1]);
    if (pad >= 1 && pad <= 16) {
        bool valid = true;
        for (std::size_t i = size - pad; i < size; ++i) {
            if (static_cast<unsigned char>(out[i]) != pad) valid = false;
        }
        if (valid) size -= pad;
    }
    return {out, size};
}

}  // namespace karvel::pdf::internal
