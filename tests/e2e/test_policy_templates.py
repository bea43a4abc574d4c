"""The Group Policy administrative templates in policy/: Pellwick.admx and
its texts en-US/Pellwick.adml and zh-CN/Pellwick.adml are well-formed and
agree with each other, and they set exactly the values that Pellwick.exe
reads below HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Pellwick (the kPolicy*
names of core/machine_policy.cpp), each with the registry type the program
takes. A value added to the program without a template, or to a template
without the program, fails here. Read as files, no Wine needed."""
import os
import re
import xml.etree.ElementTree as ElementTree

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
POLICY = os.path.join(ROOT, "policy")
NS = "{http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions}"
LANGUAGES = ("en-US", "zh-CN")
STRING_REF = re.compile(r"^\$\(string\.([^)]+)\)$")
PRESENTATION_REF = re.compile(r"^\$\(presentation\.([^)]+)\)$")
CJK = re.compile(r"[\u4e00-\u9fff]")


def read_source(relative):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as f:
        return f.read()


def program_constants():
    """kPolicy* name -> its text, from core/machine_policy.cpp."""
    found = re.findall(r'const\s+wchar_t\s+(kPolicy\w+)\[\]\s*=\s*L"((?:[^"\\]|\\.)*)"\s*;',
                       read_source("core/machine_policy.cpp"))
    assert found, "no kPolicy constants in core/machine_policy.cpp"
    return {name: re.sub(r"\\(.)", r"\1", text) for name, text in found}


def program_values():
    """Value name -> what the program takes ("number", "text", "text or
    list of texts"), the kind from the comment of its declaration in
    core/machine_policy.h."""
    constants = program_constants()
    constants.pop("kPolicyKey")
    kinds = dict(re.findall(r"extern\s+const\s+wchar_t\s+(kPolicy\w+)\[\];\s*//\s*([^:\n]+):",
                            read_source("core/machine_policy.h")))
    missing = sorted(set(constants) - set(kinds))
    assert not missing, f"core/machine_policy.h says of no kind what {missing} take"
    return {text: kinds[name].strip() for name, text in constants.items()}


def parse(relative):
    return ElementTree.parse(os.path.join(POLICY, relative)).getroot()


@pytest.fixture(scope="module")
def admx():
    return parse("Pellwick.admx")


@pytest.fixture(scope="module", params=LANGUAGES)
def adml(request):
    return request.param, parse(os.path.join(request.param, "Pellwick.adml"))


def policies(admx):
    return admx.findall(f"{NS}policies/{NS}policy")


def elements(policy):
    found = policy.find(f"{NS}elements")
    return list(found) if found is not None else []


def value_names(policy):
    """Every value the policy sets: its own and its elements'."""
    names = [policy.get("valueName")] if policy.get("valueName") else []
    return names + [e.get("valueName") for e in elements(policy)]


def referenced(admx, pattern):
    """The ids that the ADMX's attributes name through pattern."""
    ids = set()
    for node in admx.iter():
        for value in node.attrib.values():
            m = pattern.match(value)
            if m:
                ids.add(m.group(1))
    return ids


def string_table(adml_root):
    table = adml_root.find(f"{NS}resources/{NS}stringTable")
    return {s.get("id"): (s.text or "") for s in table.findall(f"{NS}string")}


def presentation_table(adml_root):
    table = adml_root.find(f"{NS}resources/{NS}presentationTable")
    return {p.get("id"): p for p in table.findall(f"{NS}presentation")}


def test_the_templates_are_policy_definitions_of_revision_1(admx, adml):
    _, resources = adml
    assert admx.tag == NS + "policyDefinitions"
    assert resources.tag == NS + "policyDefinitionResources"
    for root in (admx, resources):
        assert (root.get("revision"), root.get("schemaVersion")) == ("1.0", "1.0")
    assert admx.find(f"{NS}policyNamespaces/{NS}target") is not None
    assert admx.find(f"{NS}resources").get("minRequiredRevision") == "1.0"


def test_every_policy_is_a_machine_policy_below_the_programs_key(admx):
    key = program_constants()["kPolicyKey"]
    assert key == r"SOFTWARE\Policies\Pellwick"
    assert policies(admx)
    for policy in policies(admx):
        assert policy.get("class") == "Machine", policy.get("name")
        assert policy.get("key") == key, policy.get("name")
        for element in elements(policy):
            assert element.get("key") in (None, key), policy.get("name")


def test_the_templates_set_exactly_the_values_the_program_reads(admx):
    names = [name for policy in policies(admx) for name in value_names(policy)]
    assert len(names) == len(set(names)), f"a value set by two policies: {sorted(names)}"
    assert set(names) == set(program_values())


def test_each_value_is_of_the_type_the_program_takes(admx):
    """A number is REG_DWORD 1 when enabled and 0 when disabled (the program
    ignores any other type or number); a text is one text element (REG_SZ);
    the keys are a multi-line text (REG_MULTI_SZ, one line of the key file
    per entry)."""
    kinds = program_values()
    for policy in policies(admx):
        for name in value_names(policy):
            kind = kinds[name]
            if kind == "number":
                assert policy.get("valueName") == name and not elements(policy), name
                for state, number in (("enabledValue", "1"), ("disabledValue", "0")):
                    decimal = policy.find(f"{NS}{state}/{NS}decimal")
                    assert decimal is not None and decimal.get("value") == number, (name, state)
            elif kind == "text":
                [element] = elements(policy)
                assert element.tag == NS + "text" and element.get("valueName") == name
                assert element.get("expandable") in (None, "false"), name
            elif kind == "text or list of texts":
                [element] = elements(policy)
                assert element.tag == NS + "multiText" and element.get("valueName") == name
            else:
                pytest.fail(f"{name}: a kind the templates do not know: {kind}")
            if elements(policy):
                assert all(e.get("required") == "true" for e in elements(policy)), name


def test_categories_and_support_that_policies_name_are_defined(admx):
    categories = {c.get("name") for c in admx.findall(f"{NS}categories/{NS}category")}
    support = {d.get("name") for d in admx.findall(f"{NS}supportedOn/{NS}definitions/{NS}definition")}
    assert "Pellwick" in categories
    for policy in policies(admx):
        assert policy.find(f"{NS}parentCategory").get("ref") in categories, policy.get("name")
        assert policy.find(f"{NS}supportedOn").get("ref") in support, policy.get("name")


def test_every_text_the_admx_names_is_in_the_adml_and_no_other(admx, adml):
    language, resources = adml
    assert set(string_table(resources)) == referenced(admx, STRING_REF), language
    assert set(presentation_table(resources)) == referenced(admx, PRESENTATION_REF), language
    for policy in policies(admx):
        m = PRESENTATION_REF.match(policy.get("presentation") or "")
        element_ids = sorted(e.get("id") for e in elements(policy))
        if not m:
            assert not element_ids, f"{language}: {policy.get('name')} has elements but no presentation"
            continue
        shown = sorted(box.get("refId") for box in presentation_table(resources)[m.group(1)] if box.get("refId"))
        assert shown == element_ids, (language, policy.get("name"))


def test_both_languages_hold_the_same_texts_and_the_chinese_are_translated(admx):
    tables = {language: string_table(parse(os.path.join(language, "Pellwick.adml"))) for language in LANGUAGES}
    assert set(tables["en-US"]) == set(tables["zh-CN"])
    shown = {STRING_REF.match(p.get(a)).group(1) for p in policies(admx) for a in ("displayName", "explainText")}
    for string_id in sorted(shown):
        assert tables["en-US"][string_id].strip(), string_id
        assert CJK.search(tables["zh-CN"][string_id]), f"zh-CN {string_id} is not in Chinese"
