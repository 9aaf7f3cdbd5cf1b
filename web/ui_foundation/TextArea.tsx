import { useId, type ReactNode, type Ref, type TextareaHTMLAttributes } from "react";
import { FIELD_CLASSES, FormField } from "./FormField";
import { joinClasses } from "./joinClasses";

export interface TextAreaProps extends TextareaHTMLAttributes<HTMLTextAreaElement> {
  label?: ReactNode;
  ref?: Ref<HTMLTextAreaElement>;
}

export function TextArea({ label, className, id, ref, ...rest }: TextAreaProps) {
  const generated = useId();
  const fieldId = id ?? generated;
  return (
    <FormField label={label} htmlFor={fieldId} className={className}>
      <textarea ref={ref} id={fieldId} {...rest} className={joinClasses(FIELD_CLASSES, "h-auto min-h-24 resize-y py-2.5")} />
    </FormField>
  );
}
