/*
 * Copies four texts of a Java contract into a qumle Contract and returns 0, or the refusal code of
 * the first text that is empty. A text whose conversion fails also counts as empty.
 */
#include "JQumle/RequestContract.h"

#include "JQumle/JavaStrings.h"
#include "JQumle/JniSupport.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace jqumle {

namespace {

template <std::size_t N>
void copyText(char (&field)[N], const std::string& text)
{
    // One byte stays free for the terminator: a 20-byte text in a 16-byte field keeps 15 bytes,
    // and the cut may fall inside a UTF-8 character.
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// The text of one String field of the contract; empty when the class has no
// such field or the field is null.
std::string readText(JNIEnv* env, jobject contract, jclass cls, const char* name)
{
    const LocalFrame frame(env, 4);
    if (!frame.pushed())
        return {};
    const jfieldID id = fieldId(env, cls, name, "Ljava/lang/String;");
    if (!id)
        return {};
    return jstringToUtf8(env, static_cast<jstring>(env->GetObjectField(contract, id)));
}

} // namespace

jint readRequestContract(JNIEnv* env, jobject contract, Contract& out)
{
    out = Contract{};
    const LocalFrame frame(env, 4);
    if (!frame.pushed())
        return kNoContract;
    const jclass cls = classOf(env, contract);
    if (!cls)
        return kNoContract;

    struct TextField {
        const char* name;
        char (&field)[16];
        RequestRefusal refusal;
    };
    // The order decides the code: with symbol and currency both empty, kNoSymbol is returned.
    // After a later refusal, out already holds the texts read before it.
    const TextField fields[] = {
        {"symbol", out.symbol, kNoSymbol},
        {"secType", out.secType, kNoSecType},
        {"exchange", out.exchange, kNoExchange},
        {"currency", out.currency, kNoCurrency},
    };
    for (const TextField& f : fields) {
        const std::string text = readText(env, contract, cls, f.name);
        if (text.empty())
            return f.refusal;
        copyText(f.field, text);
    }
    return 0;
}

} // namespace jqumle
