#include "karvel/platform/xml/xpath.hpp"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace karvel::xml {
namespace {

void ignore_error(void*, xmlErrorPtr) {}
void ignore_message(void*, const char*, ...) {}

// Some of the library's character checks report through its per-thread
// handlers rather than the context's; they are silenced for one call and
// given back afterwards.
class SilentThreadHandlers {
public:
    SilentThreadHandlers()
        : generic_(xmlGenericError),
          generic_context_(xmlGenericErrorContext),
          structured_(xmlStructuredError),
          structured_context_(xmlStructuredErrorContext) {
        xmlSetGenericErrorFunc(nullptr, ignore_message);
        xmlSetStructuredErrorFunc(nullptr, ignore_error);
    }
    ~SilentThreadHandlers() {
        xmlSetGenericErrorFunc(generic_context_, generic_);
        xmlSetStructuredErrorFunc(structured_context_, structured_);
    }
    SilentThreadHandlers(const SilentThreadHandlers&) = delete;
    SilentThreadHandlers& operator=(const SilentThreadHandlers&) = delete;

private:
    xmlGenericErrorFunc generic_;
    void* generic_context_;
    xmlStructuredErrorFunc structured_;
    void* structured_context_;
};

void initialise_library() {
    static std::once_flag once;
    std::call_once(once, xmlInitParser);
}

struct ContextDeleter {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct ExpressionDeleter {
    void operator()(xmlXPathCompExpr* expression) const { xmlXPathFreeCompExpr(expression); }
};

}  // namespace

bool compile_xpath(std::string_view expression) {
    if (expression.find_first_not_of(" \t\n\r") == std::string_view::npos) return false;
    // The compiler reads up to a NUL; one inside would hide what follows it.
    if (expression.find('\0') != std::string_view::npos) return false;
    initialise_library();
    try {
        const std::string text(expression);
        // A fresh context per call: its silent handler keeps errors off
        // stderr, and the compiler bounds its recursion only with a context.
        const SilentThreadHandlers silent;
        std::unique_ptr<xmlXPathContext, ContextDeleter> context(xmlXPathNewContext(nullptr));
        if (!context) return false;
        context->error = ignore_error;
        std::unique_ptr<xmlXPathCompExpr, ExpressionDeleter> compiled(
            xmlXPathCtxtCompile(context.get(), reinterpret_cast<const xmlChar*>(text.c_str())));
        return compiled != nullptr;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace karvel::xml
